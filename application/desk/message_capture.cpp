// Keeping the messages of a statement call (see message_capture.h).
#include "application/desk/message_capture.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <unistd.h>

#include <iostream>

namespace app {
namespace {

void append(std::string& to, const std::string& line) {
  if (line.empty()) return;
  if (!to.empty()) to += '\n';
  to += line;
}

// The spool's lines, without blank ones.
std::string linesOf(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    append(lines, line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

MessageCapture::MessageCapture() {
  qApp->installEventFilter(this);
  spool_.reset(std::tmpfile());
  if (!spool_) return;  // nothing to spool into: standard error stays as it is
  // Text still buffered belongs to the real standard error; flushed after the dup2 it would land
  // in the spool.
  std::cerr.flush();
  std::fflush(stderr);
  savedStandardError_ = ::dup(STDERR_FILENO);
  // On failure -1 marks standard error as not redirected, which is what restoreStandardError()
  // tests.
  if (savedStandardError_ < 0 || ::dup2(::fileno(spool_.get()), STDERR_FILENO) < 0) {
    if (savedStandardError_ >= 0) ::close(savedStandardError_);
    savedStandardError_ = -1;
    spool_.reset();
  }
}

MessageCapture::~MessageCapture() {
  qApp->removeEventFilter(this);
  restoreStandardError();
}

void MessageCapture::restoreStandardError() {
  // Lets the destructor run after finish() without restoring a second time; lines_ keeps what the
  // first call read.
  if (savedStandardError_ < 0) return;
  // Flushed while the descriptor still points at the spool, or the last messages would miss it.
  std::cerr.flush();
  std::fflush(stderr);
  ::dup2(savedStandardError_, STDERR_FILENO);
  ::close(savedStandardError_);
  savedStandardError_ = -1;

  // Passed on as written, then kept.
  std::string spooled;
  // Writing left the shared file offset at the end, so without the rewind fread would find
  // nothing.
  std::rewind(spool_.get());
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, spool_.get())) > 0;) spooled.append(chunk, n);
  spool_.reset();
  if (!spooled.empty()) {
    std::fwrite(spooled.data(), 1, spooled.size(), stderr);
    std::fflush(stderr);
  }
  lines_ = linesOf(spooled);
}

std::string MessageCapture::finish() {
  qApp->removeEventFilter(this);
  restoreStandardError();
  // Box texts come first, whatever the order in which boxes and standard error lines appeared.
  std::string all = boxes_;
  append(all, lines_);
  return all;
}

bool MessageCapture::eventFilter(QObject* watched, QEvent* event) {
  // The text is taken as the box is shown, so a box shown twice is kept twice; returning false
  // lets the event go on to it.
  if (event->type() == QEvent::Show)
    if (auto* box = qobject_cast<QMessageBox*>(watched)) append(boxes_, box->text().toStdString());
  return false;
}

}  // namespace app
