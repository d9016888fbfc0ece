// Statements in bulk: the statement of every loan of a list, produced into
// a folder by several worker threads at once, with a manifest of what came
// of each (manifest.h).
//
// Each worker has its own connection to the database (the data library's,
// on its thread) and calls the module exactly as `lnstm print --batch`
// does: the loan and the page-header record loaded into its thread's
// buffers by the shared loading (programs/call/statement_call.h), its
// own device choice for the call ("Disco" into <employee>_<loan>.pdf, or
// "MetaFile" into <employee>_<loan>/estado001.wmf… and estado.wsy; names
// as batch_names.h makes them), no window, the
// preview answered (print for "Disco", which writes its file when
// printed; leave for "MetaFile", whose pages are exported before the
// preview). The messages of a call are taken on its thread and told with
// its outcome, never mixed with another's.
//
// One run at a time per folder: the run holds the folder's lock
// (folder_lock.h) from before it reads the earlier manifest until it has
// written its own; a second run into the folder is refused at once.
//
// A statement whose file is already there is kept, unless the job forces
// them all (or the folder's earlier manifest says that statement was not
// produced): a run that was interrupted or killed is started again and
// does only what is left. Each statement is made under staged names and
// put in place of the earlier files only when it was produced
// (staged_output.h): one that fails leaves the earlier files byte for
// byte, and its row says they were kept. A refused SQL statement is
// answered "go on" so that the call ends and releases what it holds, then
// the statement counts as failed on the database and is dropped: it was
// built on a part of its data only.
//
// The manifest is rewritten (whole, under a temporary name, renamed) as
// statements finish, at most ten times a second, by the thread that called
// produceStatements, so a killed run leaves a manifest of what was done.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programs/bulk/manifest.h"
#include "payroll/data/loan_selection.h"
#include "programs/bulk/batch_names.h"

namespace app::bulk {

struct Job {
  std::string database;  // as payroll::data::open() takes it
  std::vector<payroll::data::LoanKey> loans;
  std::string folder;    // made when missing
  BatchFormat format = BatchFormat::Pdf;
  bool force = false;    // redo statements whose files are there
  unsigned workers = 0;  // 0: one per core; never more than the statements to do
  std::optional<std::string> pageHeader;  // MAM code; nullopt: the first
  std::string company;
  std::string user;
  std::string printer;   // the device choice's printer
};

// Why a statement was not produced, for the caller's exit status.
enum class Cause {
  None,        // produced
  EndedEarly,  // a missing loan class, employee or payroll type
  Output,      // produced, but its file was not written
  Data,        // the database failed, held a bad value, or refused a statement (gone on from)
  Other,       // never called: no such loan, a code or a path the settings cannot hold
};

struct Result {
  ManifestRow row;
  Cause cause = Cause::None;
  bool kept = false;      // the file of an earlier run, kept as it was
  bool replaced = false;  // an output that failed once the earlier run's file had given way to the new one
};

struct Progress {
  std::size_t done = 0;   // statements this run has done
  std::size_t total = 0;  // statements this run has to do (the kept ones aside)
  std::chrono::steady_clock::duration elapsed{};
};

struct Summary {
  std::size_t loans = 0;        // the job's loans
  std::vector<Result> results;  // what the manifest lists, in the order of the loans
  std::size_t toDo = 0;         // statements the run had to do
  unsigned workers = 0;         // worker threads that ran
  bool interrupted = false;     // stopped before every statement was done
  // Why the run could not go on, when it could not (no folder, a folder
  // another run holds, no connection at all, a manifest that cannot be
  // written); empty otherwise.
  std::string failure;
  std::chrono::steady_clock::duration elapsed{};
};

// Produces the job's statements and writes the manifest; returns when the
// workers have ended. `stop` may be set at any time (from a signal
// handler too): no statement is started after it, the running ones end
// and the manifest is written. `progress` is called on the calling thread
// each time statements have finished, and a few times a second
// meanwhile. The company and the user go into GLO for the whole run; the
// process's window and answer settings are put back afterwards.
Summary produceStatements(const Job& job, const std::function<void()>& procedure, const std::atomic<bool>& stop,
                          const std::function<void(const Progress&)>& progress);

}  // namespace app::bulk
