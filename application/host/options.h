// The lnstm command line.
//
//   lnstm init-db DB
//   lnstm init-demo DB
//   lnstm print --db DB --employee CODE --loan NUMBER [--company TEXT]
//               [--user TEXT] [--mam CODE] [--batch] [device options]
//
// DB is a SQLite file or postgresql://user@host:port/dbname.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "payroll_data/libraries/print_setup.h"
#include "runtime/windows/windows.h"

namespace host {

// Exit statuses of the command.
inline constexpr int kExitProduced = 0;    // the statement was produced
inline constexpr int kExitFailure = 1;     // no database, no such loan, ...
inline constexpr int kExitEndedEarly = 2;  // the statement ended early
// 3: the user ended the application at a stop (rt::kStoppedStatus)
inline constexpr int kExitOutputFailed = 4;  // produced, but its output failed
inline constexpr int kExitDataFailure = 5;   // ended: the database failed or held a bad value
inline constexpr int kExitUsage = 64;      // a bad option

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PrintOptions {
  std::string db;
  std::string employee;
  std::string loan;
  std::optional<std::string> company;
  std::optional<std::string> user;
  std::optional<std::string> mam;
  bool batch = false;
  std::optional<payroll::DeviceChoice> device = payroll::DeviceChoice{};  // nullopt: dialog abandoned
  bool previewPrints = false;
  rt::StopAnswer onSqlError = rt::StopAnswer::EndApplication;
};

struct Command {
  enum class Kind { Help, Version, InitDb, InitDemo, Print };
  Kind kind = Kind::Help;
  std::string db;  // init-db, init-demo
  PrintOptions print;
};

// Throws UsageError with a one-line reason.
Command parseCommandLine(const std::vector<std::string>& args);

std::string usageText();

}  // namespace host
