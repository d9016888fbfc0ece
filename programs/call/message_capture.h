// The messages one statement call shows its user, kept so that the desk can
// tell them with the outcome: the text of every message box that opens,
// and the lines written to standard error where no window may open (the
// run time's non-interactive message and stop, a refused batch device).
// What goes to standard error meanwhile is passed on there when the
// capture ends; Qt's own log lines are passed on but not kept.
#pragma once

#include <QObject>

#include <cstdio>
#include <memory>
#include <string>

namespace app {

class MessageCapture : public QObject {
 public:
  MessageCapture();  // starts capturing
  ~MessageCapture() override;
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // Stops capturing; the messages seen, one per line (UTF-8).
  std::string finish();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restoreStandardError();

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> spool_;
  int savedStandardError_ = -1;
  QtMessageHandler previousHandler_ = nullptr;
  std::string boxes_;
  std::string lines_;
};

}  // namespace app
