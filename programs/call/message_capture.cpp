// Keeping the messages of a statement call (see message_capture.h).
#include "programs/call/message_capture.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <unistd.h>

#include <iostream>
#include <string_view>

namespace app {
namespace {

// Qt's own log lines go through the spool marked, so that they are passed
// on to standard error but never taken for what the statement said.
constexpr std::string_view kQtLine = "\x01qt\x01";

void writeMarked(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
  text.replace('\n', QByteArray("\n") + QByteArray(kQtLine.data(), static_cast<qsizetype>(kQtLine.size())));
  const QByteArray line = QByteArray(kQtLine.data(), static_cast<qsizetype>(kQtLine.size())) + text + '\n';
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
}

void append(std::string& to, const std::string& line) {
  if (line.empty()) return;
  if (!to.empty()) to += '\n';
  to += line;
}

// Splits the spool into what goes on to standard error (everything, Qt's
// lines unmarked) and the statement's own lines (not blank, not Qt's).
void readSpool(const std::string& spool, std::string& passOn, std::string& kept) {
  std::size_t start = 0;
  while (start < spool.size()) {
    std::size_t end = spool.find('\n', start);
    if (end == std::string::npos) end = spool.size();
    std::string_view line(spool.data() + start, end - start);
    start = end + 1;
    if (line.starts_with(kQtLine)) {
      line.remove_prefix(kQtLine.size());
      passOn.append(line).append(1, '\n');
      continue;
    }
    passOn.append(line).append(1, '\n');
    std::string own(line);
    while (!own.empty() && (own.back() == '\r' || own.back() == ' ')) own.pop_back();
    append(kept, own);
  }
}

}  // namespace

MessageCapture::MessageCapture() {
  qApp->installEventFilter(this);
  spool_.reset(std::tmpfile());
  if (!spool_) return;  // nothing to spool into: standard error stays as it is
  std::cerr.flush();
  std::fflush(stderr);
  savedStandardError_ = ::dup(STDERR_FILENO);
  if (savedStandardError_ < 0 || ::dup2(::fileno(spool_.get()), STDERR_FILENO) < 0) {
    if (savedStandardError_ >= 0) ::close(savedStandardError_);
    savedStandardError_ = -1;
    spool_.reset();
    return;
  }
  previousHandler_ = qInstallMessageHandler(&writeMarked);  // nullptr: Qt's default
}

MessageCapture::~MessageCapture() {
  qApp->removeEventFilter(this);
  restoreStandardError();
}

void MessageCapture::restoreStandardError() {
  if (savedStandardError_ < 0) return;
  qInstallMessageHandler(previousHandler_);
  std::cerr.flush();
  std::fflush(stderr);
  ::dup2(savedStandardError_, STDERR_FILENO);
  ::close(savedStandardError_);
  savedStandardError_ = -1;

  // Passed on as written, then kept.
  std::string spooled;
  std::rewind(spool_.get());
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, spool_.get())) > 0;) spooled.append(chunk, n);
  spool_.reset();
  std::string passOn;
  readSpool(spooled, passOn, lines_);
  if (!passOn.empty()) {
    std::fwrite(passOn.data(), 1, passOn.size(), stderr);
    std::fflush(stderr);
  }
}

std::string MessageCapture::finish() {
  qApp->removeEventFilter(this);
  restoreStandardError();
  std::string all = boxes_;
  append(all, lines_);
  return all;
}

bool MessageCapture::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show)
    if (auto* box = qobject_cast<QMessageBox*>(watched)) append(boxes_, box->text().toStdString());
  return false;
}

}  // namespace app
