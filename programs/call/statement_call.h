// One statement call, as every program that loads the module makes it: the
// loan and the page-header record placed in this thread's buffers, the
// company and the user in GLO, the procedure called, and what came of it
// told apart, once, for the exit status of `lnstm print` and for the
// outcome the desk and the statements in bulk tell. `lnstm print` and the
// workers in bulk take these steps one by one, each with its own answers
// and messages; the desk runs its statements through a StatementSession.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"

namespace app {

// The database failed, or held a value its column cannot hold, while the
// loan or the page-header record was loaded (not a plain miss); the same
// failure as a damaged file found when the database is opened.
using RecordsFailure = payroll::data::DataFailure;

// Loads the loan (MSP) and the page-header record (MAM: the one named,
// else the first there is; a database without one leaves the buffer
// clear) into this thread's buffers through the data library's open
// connection. Throws RecordsFailure with the data library's message (UTF-8)
// when the database fails; std::runtime_error, in Spanish, for a loan or a
// named record that is not there and for a code longer than its key field
// (cut, it could name another record).
void loadStatementRecords(const std::string& employee, const std::string& loan,
                          const std::optional<std::string>& pageHeader);

// GLO.EMPRESA and GLO.USUARIO, from UTF-8 texts.
void setStatementGlobals(const std::string& company, const std::string& user);

// What came of a call, as the user is told.
enum class CallOutcome {
  Produced,      // GlobalResponse 1
  EndedEarly,    // GlobalResponse 2: a missing record, the device dialog left
  OutputFailed,  // produced, but printing or writing it failed
  DataFailure,   // ended: the database failed or held a bad value
  NotRun,        // the module was never called (no such loan, no database)
  Cancelled,     // never run: the user cancelled the run of statements first
};

// What came of a call from the response and the fault it left. A call
// that went on after a refused SQL statement (the user's answer, or the
// batch's) stands on part of its data: whatever it printed or wrote, or
// wherever it ended, it failed on the database.
CallOutcome outcomeOfCall(std::uint8_t response, payroll::CallFault fault, bool wentOnAfterStop);

// Calls the module once on this thread: GlobalResponse and GlobalFigures
// cleared first (a module that tells nothing printed nothing), the stops
// gone on from counted meanwhile. The records and the globals are set
// already; the answers of the windows are the caller's.
CallOutcome callModule(const std::function<void()>& procedure);

// The exit status of `lnstm print` for a call (exit_status.h): 0 produced,
// 2 ended early, 4 its output failed, 5 the database failed, 1 not run.
int exitStatusOf(CallOutcome outcome);

struct StatementRequest {
  std::string employee;
  std::string loan;
  std::optional<std::string> pageHeader;  // MAM code; nullopt: the first
  std::string company;
  std::string user;
};

// Where a call's statement went, as the call left it in SYF and
// GlobalFigures: the destination chosen ("Impresora", "Disco",
// "MetaFile"), the output base (the "Disco" file, the "MetaFile" pages'
// base), the printer (empty: the system's default) and whether the preview
// was answered "print". Texts in UTF-8.
struct Delivery {
  std::string destination;
  std::string outputBase;
  std::string printer;
  bool printed = false;
};

struct StatementResult {
  CallOutcome outcome = CallOutcome::NotRun;
  // What the call showed the user (its message boxes, or the lines it
  // wrote in place of them), one per line; or why it did not run.
  std::string message;
  Delivery delivery;  // read when the module was called
};

// The data library's connection of this thread, open for a run of
// statements on one database, and the module's procedure to call.
class StatementSession {
 public:
  using Procedure = std::function<void()>;

  // Opens the data library's connection on this thread (replacing any).
  // A SQLite file must exist: printing never makes an empty database out of
  // a vanished file. Throws std::runtime_error when it cannot be opened.
  StatementSession(const std::string& database, Procedure procedure);
  ~StatementSession();  // closes the connection
  StatementSession(const StatementSession&) = delete;
  StatementSession& operator=(const StatementSession&) = delete;

  // Runs one statement with whatever windows and answers are set up
  // (callModule).
  StatementResult print(const StatementRequest& request);

 private:
  Procedure procedure_;
};

}  // namespace app
