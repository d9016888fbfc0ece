// Producing the statements of several loans into a folder, one after
// another in the batch form: no device dialog (the destination is given),
// no preview (answered), no window of the run time; a refused SQL
// statement is answered "go on" and told with the loan's result, so that
// one damaged loan never ends the desk.
//
// Each statement goes to its own file in the folder, named as lnstm
// print-all names it (programs/bulk/batch_names.h).
//
// The run holds the folder's lock, as lnstm print-all does
// (programs/bulk/folder_lock.h): a folder another run is producing into
// is refused. Each statement is made under staged names and put in place
// of the earlier files only when it was produced
// (programs/bulk/staged_output.h); a statement made after a refused SQL
// statement stands on part of its data and is told as a database failure.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "programs/bulk/batch_names.h"
#include "programs/call/statement_call.h"

namespace app {

using bulk::BatchFormat;

struct BatchItem {
  QString employee;
  QString loan;
};

struct BatchJob {
  std::vector<BatchItem> items;
  QString folder;
  BatchFormat format = BatchFormat::Pdf;
  std::string printer;  // the device choice's printer (the settings' default)
};

struct BatchResult {
  BatchItem item;
  CallOutcome outcome = CallOutcome::NotRun;
  QString message;
  QString file;  // what the statement wrote (the PDF, the index); empty when nothing
};

// The output base of each item: the PDF file or the pages' base path.
std::vector<QString> outputBases(const BatchJob& job);

// What a run left: each loan's result, and whether the folder disappeared
// under it (removed, or removed and made again by someone else).
struct BatchRun {
  std::vector<BatchResult> results;
  bool folderLost = false;
};

// Runs the statements in order on the session; when the folder cannot be
// made or another run holds it, none is run (each NotRun, with the
// reason). Before each one,
// `proceed(done)` is asked whether to go on (false: the user cancelled;
// the rest are Cancelled). The folder is made when missing; once it is no
// longer the folder the run started in, the run stops (the loans left are
// NotRun, saying why), and a result names a file only when the file is
// there at the end (a produced statement whose file went with the folder
// is OutputFailed). The windows and answers of the process are put back as
// the desk keeps them (interactive, the device dialog shown) afterwards.
BatchRun produceStatements(const BatchJob& job, StatementSession& session, const StatementRequest& common,
                           const std::function<bool(int done)>& proceed);

// How an outcome is named in the desk.
QString outcomeText(CallOutcome outcome);

}  // namespace app
