// Windows of the run time: the modal message box and the stop operation,
// the one rule that decides whether any window of the run time opens,
// the sinks that take the lines of the non-interactive forms on a thread,
// and the count of the stops a thread went on after.
//
// Each window has two forms. Interactive (interactive mode on, a
// QApplication exists and the caller is on its thread): a Qt window.
// Non-interactive: the text goes to standard error as one line, as it
// stands (converted to UTF-8), or to the thread's sink, and the answer
// comes from a setting.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFontMetrics;

namespace rt {

// Process-wide switch between Qt windows and the non-interactive forms.
// Off by default; the host turns it on when it has a desktop.
void setInteractive(bool on);
bool interactive();

// True when a Qt window may be shown now: interactive mode on, a
// QApplication exists and the caller runs on its thread. Every window of
// the run time falls back to its non-interactive form otherwise.
bool windowsAvailable();

// Modal message box: the text, one stock icon, one OK button, and the
// application's name as its title. Every message of the statement tells
// of something that went wrong, so the icon is a warning unless the caller
// names an error (the run could not go on at all). Returns when the user
// has closed it.
enum class MessageIcon { Warning, Error };
void messageBox(std::string_view textCp1252, MessageIcon icon = MessageIcon::Warning);

// The lines of the non-interactive forms go to standard error, unless the
// calling thread has a sink for them: a host that runs statements on
// several threads at once (lnstm print-all) takes each thread's lines
// itself, to tell them with the outcome of the statement that gave them.
// While a sink lives, the thread's text thermometer is not drawn either:
// the host draws its own.
enum class MessageKind { Message, Stop };
class ThreadMessageSink {
 public:
  using Receiver = std::function<void(MessageKind kind, std::string_view textUtf8)>;
  explicit ThreadMessageSink(Receiver receiver);
  ~ThreadMessageSink();  // the thread's earlier sink, if any, comes back
  ThreadMessageSink(const ThreadMessageSink&) = delete;
  ThreadMessageSink& operator=(const ThreadMessageSink&) = delete;

  void take(MessageKind kind, std::string_view textUtf8) const { receiver_(kind, textUtf8); }

 private:
  Receiver receiver_;
  ThreadMessageSink* previous_;
};
bool threadMessagesTaken();

// While it lives, the calling thread's lines that go to standard error
// (none a sink takes) begin with `prefix`: a command names itself on
// every line it writes there ("lnstm: "), as a user reading a log or a
// terminal expects, while a host that shows the lines in its own window
// gets them bare.
class ThreadLinePrefix {
 public:
  explicit ThreadLinePrefix(std::string prefix);
  ~ThreadLinePrefix();  // the thread's earlier prefix, if any, comes back
  ThreadLinePrefix(const ThreadLinePrefix&) = delete;
  ThreadLinePrefix& operator=(const ThreadLinePrefix&) = delete;

  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
  ThreadLinePrefix* previous_;
};

// The lines the thread gives while it lives, kept in order instead of
// written to standard error: for a caller that looks at what a call said,
// as the user would have read it there. Built on ThreadMessageSink, so it
// nests like one. In the interactive form the windows show their texts
// and nothing is kept.
class ThreadMessages {
 public:
  struct Said {
    MessageKind kind;
    std::string textUtf8;
  };
  ThreadMessages();
  ThreadMessages(const ThreadMessages&) = delete;
  ThreadMessages& operator=(const ThreadMessages&) = delete;

  const std::vector<Said>& lines() const { return lines_; }
  // Every line ended by a newline: what standard error would have held.
  std::string text() const;

 private:
  std::vector<Said> lines_;
  ThreadMessageSink sink_;
};

// A line of the non-interactive forms (UTF-8): to the thread's sink, else
// to standard error. For the libraries' own lines (the device dialog's).
void reportLine(std::string_view textUtf8);

// What the non-interactive stop operation answers.
enum class StopAnswer { EndApplication, Continue };
void setStopAnswer(StopAnswer answer);

// Thrown by stop() when the user ends the application. The statement lets
// it unwind its call state, then calls endApplication().
struct EndApplication {};

// The stop operation: shows the message and lets the user end the
// application or go on. Returns when the user goes on; throws
// EndApplication when the user ends it.
void stop(std::string_view textCp1252);

// Counts, while it lives, the stops of the calling thread that went on
// (answered "go on" in the window or by the batch answer), nested ones
// included: a call that went on after a refused SQL statement finished on
// part of its data, which a host must not count as a statement produced.
class ThreadStopCount {
 public:
  ThreadStopCount();
  ~ThreadStopCount();  // the thread's earlier count, if any, comes back
  ThreadStopCount(const ThreadStopCount&) = delete;
  ThreadStopCount& operator=(const ThreadStopCount&) = delete;

  int goneOn() const { return goneOn_; }

 private:
  friend void stop(std::string_view textCp1252);
  int goneOn_ = 0;
  ThreadStopCount* previous_;
};

// Ends the process after a stop: runs the handler set by the host (by
// default std::exit with kStoppedStatus).
inline constexpr int kStoppedStatus = 3;
using EndHandler = void (*)();
void setEndHandler(EndHandler handler);
[[noreturn]] void endApplication();

// Window coordinates are dialog units: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its
// height. These give the pixels of a length in dialog units.
int dialogUnitsToPixelsX(int units, const QFontMetrics& metrics);
int dialogUnitsToPixelsY(int units, const QFontMetrics& metrics);

}  // namespace rt
