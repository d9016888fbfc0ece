// The progress window of the statement: a thermometer bound by reference
// to its variable and, in the title, the name of the work in hand.
//
// Interactive (rt::windowsAvailable() when it opens): a small Qt window,
// "Progress...", 142 x 59 dialog units, with the thermometer, two centred
// texts and a Cancel button that does nothing. The work runs on the
// caller's thread, so redraw() paints at once and lets Qt process its
// pending paint events, never the user's input.
// Non-interactive: a one-line text thermometer with the title on standard
// error when standard error is a terminal and no host takes the thread's
// lines (rt::ThreadMessageSink), nothing otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace lnstm {

class ProgressWindow {
 public:
  // The controls whose text can be set.
  enum class Control { UserString, PctText };

  // Prepared and bound to the thermometer's variable; not shown.
  explicit ProgressWindow(std::uint8_t& pctShown);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void open();
  void close();
  bool isOpen() const { return open_; }

  // Window title, Windows-1252. Setting the title it has costs nothing.
  void setTitle(std::string_view titleCp1252);
  std::string_view title() const { return title_; }
  void setText(Control control, std::string_view textCp1252);

  // Shows the variable's current value on the thermometer.
  void redraw();
  long redrawCount() const { return redraws_; }

  // The Qt window when the window is open in its interactive form.
  QWidget* widget() const;

 private:
  class QtForm;
  class TextForm;

  std::uint8_t& pctShown_;
  std::string title_;
  std::string userString_;
  std::string pctText_;
  bool open_ = false;
  long redraws_ = 0;
  std::unique_ptr<QtForm> qt_;
  std::unique_ptr<TextForm> text_;
};

}  // namespace lnstm
