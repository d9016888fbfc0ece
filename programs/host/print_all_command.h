// lnstm print-all: the statements of the loans selected, produced into a
// folder on several threads (programs/bulk/bulk_run.h), with the
// progress on the terminal, a one-line summary and the exit status.
#pragma once

#include "programs/bulk/bulk_run.h"
#include "programs/host/options.h"

namespace host {

// Completes the options from the remembered settings (the company, the
// user and the page-header record, as `lnstm print` does), selects the
// loans, produces their statements and writes the manifest. Ctrl+C stops
// taking loans; the running ones end. Returns the exit status (see
// exitStatusOf). Throws DataFailure when the loans cannot be selected,
// std::runtime_error for a database or a module that cannot be found.
int printAll(const PrintAllOptions& options);

// The exit status of a run: 1 when it could not go on or a statement
// could not be loaded, else 130 when it was interrupted, else 5 when a
// statement failed on the database, 4 when one's output failed, 2 when
// one ended early, 0 when every statement was produced.
int exitStatusOf(const app::bulk::Summary& summary);

// The one-line summary of a run (UTF-8, no line end).
std::string summaryLine(const app::bulk::Summary& summary, const std::string& folder);

// "[#####.....]  412/1000  37.5 estados/s  quedan 0:16" (UTF-8).
std::string progressLine(const app::bulk::Progress& progress);

}  // namespace host
