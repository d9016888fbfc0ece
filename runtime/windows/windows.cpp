// The message box, the stop operation, the process-wide settings that
// choose between their Qt and their standard-error forms, and the
// thread's message sinks and counts of stops gone on.
#include "runtime/windows/windows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/text/codepage.h"

namespace rt {
namespace {

// Process-wide settings of the run time (set by the host or a test).
std::atomic<bool> interactiveMode{false};
std::atomic<StopAnswer> batchStopAnswer{StopAnswer::EndApplication};

void exitStopped() { std::exit(kStoppedStatus); }
std::atomic<EndHandler> endHandler{&exitStopped};

QString fromCp1252(std::string_view text) { return QString::fromStdString(toUtf8(text)); }

// A box without a title would show the window system's own placeholder; the
// name of the application tells the user which program is speaking.
QString applicationTitle() { return QGuiApplication::applicationDisplayName(); }

thread_local ThreadMessageSink* threadSink = nullptr;
thread_local ThreadStopCount* threadStops = nullptr;
thread_local ThreadLinePrefix* threadPrefix = nullptr;

// One line to the thread's sink, or on standard error, flushed at once so
// that it is seen in the order of the run even when standard error is a
// pipe.
void deliverLine(MessageKind kind, std::string_view textUtf8);

void writeErrorLine(std::string_view textCp1252, MessageKind kind = MessageKind::Message) {
  deliverLine(kind, toUtf8(textCp1252));
}

// The stop operation's window; true when the user ends the application.
bool askEndApplication(std::string_view textCp1252) {
  QMessageBox box;
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle(applicationTitle());
  box.setTextFormat(Qt::PlainText);  // the database's message, never markup
  box.setText(fromCp1252(textCp1252));
  QPushButton* end = box.addButton(QStringLiteral("Terminar la aplicación"),
                                   QMessageBox::DestructiveRole);
  QPushButton* goOn = box.addButton(QStringLiteral("Continuar"), QMessageBox::AcceptRole);
  box.setDefaultButton(goOn);
  box.setEscapeButton(goOn);
  box.exec();
  return box.clickedButton() == end;
}

}  // namespace

ThreadMessageSink::ThreadMessageSink(Receiver receiver) : receiver_(std::move(receiver)), previous_(threadSink) {
  threadSink = this;
}

ThreadMessageSink::~ThreadMessageSink() { threadSink = previous_; }

ThreadLinePrefix::ThreadLinePrefix(std::string prefix) : prefix_(std::move(prefix)), previous_(threadPrefix) {
  threadPrefix = this;
}

ThreadLinePrefix::~ThreadLinePrefix() { threadPrefix = previous_; }

ThreadStopCount::ThreadStopCount() : previous_(threadStops) { threadStops = this; }

ThreadStopCount::~ThreadStopCount() { threadStops = previous_; }

bool threadMessagesTaken() { return threadSink != nullptr; }

ThreadMessages::ThreadMessages()
    : sink_([this](MessageKind kind, std::string_view textUtf8) { lines_.push_back({kind, std::string(textUtf8)}); }) {}

std::string ThreadMessages::text() const {
  std::string all;
  for (const Said& said : lines_) {
    all += said.textUtf8;
    all += '\n';
  }
  return all;
}

namespace {

void deliverLine(MessageKind kind, std::string_view textUtf8) {
  if (threadSink != nullptr) {
    threadSink->take(kind, textUtf8);
    return;
  }
  std::string line = threadPrefix != nullptr ? threadPrefix->prefix() : std::string();
  line += textUtf8;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void reportLine(std::string_view textUtf8) { deliverLine(MessageKind::Message, textUtf8); }

void setInteractive(bool on) { interactiveMode = on; }
bool interactive() { return interactiveMode; }

bool windowsAvailable() {
  if (!interactiveMode) return false;
  const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app != nullptr && QThread::currentThread() == app->thread();
}

void messageBox(std::string_view textCp1252, MessageIcon icon) {
  if (!windowsAvailable()) {
    writeErrorLine(textCp1252);
    return;
  }
  QMessageBox box;
  box.setIcon(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning);
  box.setWindowTitle(applicationTitle());
  // The texts hold values and messages of the database: a value such as
  // "<img src=...>" is shown as typed, never loaded or drawn as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(fromCp1252(textCp1252));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void setStopAnswer(StopAnswer answer) { batchStopAnswer = answer; }

void stop(std::string_view textCp1252) {
  bool end = false;
  if (windowsAvailable()) {
    end = askEndApplication(textCp1252);
  } else {
    writeErrorLine(textCp1252, MessageKind::Stop);
    end = batchStopAnswer == StopAnswer::EndApplication;
  }
  if (end) throw EndApplication{};
  for (ThreadStopCount* count = threadStops; count != nullptr; count = count->previous_) ++count->goneOn_;
}

void setEndHandler(EndHandler handler) { endHandler = handler ? handler : &exitStopped; }

void endApplication() {
  endHandler.load()();
  // A handler that returns has not ended the process: end it here.
  std::exit(kStoppedStatus);
}

int dialogUnitsToPixelsX(int units, const QFontMetrics& metrics) {
  return units * metrics.averageCharWidth() / 4;
}

int dialogUnitsToPixelsY(int units, const QFontMetrics& metrics) {
  return units * metrics.height() / 8;
}

}  // namespace rt
