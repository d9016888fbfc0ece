// The lnstm command line: its subcommands and options, read with Qt's
// command-line parser, and its help texts (Spanish, like every text the
// command shows).
//
//   lnstm init-db DB
//   lnstm init-demo DB
//   lnstm print --db DB --employee CODE --loan NUMBER [options]
//   lnstm print-all --db DB --out-dir DIR [options]
//   lnstm desk [--db DB]
//   lnstm [ORDER] --help | help [ORDER] | --version
//
// DB is a SQLite file or a server address (postgresql://, mysql://, odbc:; see
// payroll::data::open). Options take
// their value as "--opt value" or "--opt=value".
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "payroll/print_setup/print_setup.h"
#include "programs/call/exit_status.h"
#include "runtime/windows/windows.h"

namespace host {

// Exit statuses of the command (programs/call/exit_status.h).
using app::kExitDataFailure;
using app::kExitEndedEarly;
using app::kExitFailure;
using app::kExitInterrupted;
using app::kExitOutputFailed;
using app::kExitProduced;
using app::kExitUsage;

// A command line that cannot be run; what() is a one-line Spanish reason.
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
  // The preview's answer with --batch; nullopt: what produces the
  // destination (see previewPrintsFor).
  std::optional<bool> previewPrints;
  rt::StopAnswer onSqlError = rt::StopAnswer::EndApplication;
};

// print-all: the statements of the loans selected, into a folder.
struct PrintAllOptions {
  std::string db;
  std::string outDir;
  // "Disco" or "MetaFile", as written.
  std::string destination{payroll::destinationName(payroll::Destination::Disk)};
  std::optional<std::string> employee;
  std::optional<std::string> loanClass;
  std::optional<std::string> payrollType;
  unsigned jobs = 0;  // 0: one per core
  bool force = false;
  std::optional<std::string> company;
  std::optional<std::string> user;
  std::optional<std::string> mam;
};

struct Command {
  enum class Kind { Help, Version, InitDb, InitDemo, Print, Desk, PrintAll };
  Kind kind = Kind::Help;
  std::string topic;  // Help: the subcommand asked about; empty: the command
  std::string db;     // init-db, init-demo; desk: the database to open (empty: none)
  PrintOptions print;
  PrintAllOptions printAll;
};

// The batch preview's answer when --preview is not given: what makes the
// destination produce its output. "Disco" writes its PDF and "Impresora"
// prints only when the preview is answered "print"; "MetaFile" exports
// its pages before the preview, which is left (as print-all answers).
bool previewPrintsFor(std::string_view destination);

// The arguments after the program's name. Throws UsageError.
Command parseCommandLine(const std::vector<std::string>& args);

// The help of a subcommand ("print", ...), or of the command for an empty
// topic; usageText() is the command's.
std::string helpText(const std::string& topic);
std::string usageText();

// The subcommands there are, in the order the help lists them.
std::vector<std::string> subcommands();

}  // namespace host
