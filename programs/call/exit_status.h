// The exit statuses of the lnstm command: what a program that loads the
// module tells the shell of a call (exitStatusOf in statement_call.h) and
// of the command itself.
#pragma once

namespace app {

inline constexpr int kExitProduced = 0;    // the statement was produced
inline constexpr int kExitFailure = 1;     // no database, no such loan, ...
inline constexpr int kExitEndedEarly = 2;  // the statement ended early
// 3: the user ended the application at a stop (rt::kStoppedStatus)
inline constexpr int kExitOutputFailed = 4;  // produced, but its output failed
inline constexpr int kExitDataFailure = 5;   // ended: the database failed or held a bad value
inline constexpr int kExitInterrupted = 130;  // print-all stopped by Ctrl+C (128 + SIGINT)
inline constexpr int kExitUsage = 64;      // a bad option

}  // namespace app
