// Windows of the run time: the modal message box and the stop operation.
//
// Each has two forms. Interactive (a QApplication exists and interactive
// mode is on): a Qt window. Non-interactive: the text goes to standard
// error as one line, as it stands (converted to UTF-8), and the answer
// comes from a setting.
#pragma once

#include <string_view>

namespace rt {

// Process-wide switch between Qt windows and the non-interactive forms.
void setInteractive(bool on);
bool interactive();

// Modal message box: the text, one stock icon (information), one OK
// button, no caption. Returns when the user has closed it.
void messageBox(std::string_view textCp1252);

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

// Ends the process after a stop: runs the handler set by the host (by
// default std::exit with kStoppedStatus).
inline constexpr int kStoppedStatus = 3;
using EndHandler = void (*)();
void setEndHandler(EndHandler handler);
[[noreturn]] void endApplication();

}  // namespace rt
