// The commands of the host: setting up a database and printing a loan's
// statement through the module.
#pragma once

#include <stdexcept>
#include <string>

#include "programs/call/statement_call.h"
#include "programs/host/options.h"
#include "programs/settings/user_settings.h"

namespace host {

// The database failed, or held a value its column cannot hold, while the
// host loaded the loan or the page-header record: exit status 5.
using DataFailure = app::RecordsFailure;

// Creates the schema (and, with withDemo, the sample payroll data) in the
// database. Throws std::runtime_error when it cannot.
void initDatabase(const std::string& db, bool withDemo);

// The options completed from the user's remembered settings: the company,
// the user, the page-header record, the printer and the output base that
// the command line leaves out. What the options give is kept. The output
// base is the loan's own, in the remembered folder (none remembered, the
// device settings make it in ~/lnstm):
// <employee>_<loan>.pdf for "Disco", <employee>_<loan>/estado otherwise;
// when that does not fit the settings, the folder's estado.pdf or estado,
// and `note` (when given) says why for a destination that writes files.
PrintOptions withRememberedSettings(PrintOptions options, const app::UserSettings& settings,
                                    std::string* note = nullptr);

// A SQLite file is created when it is opened; printing must not make an
// empty database out of a mistyped path. Throws std::runtime_error when a
// file database is not there.
void requireDatabase(const std::string& db);

// Completes the options from the remembered settings, loads the loan and
// the page-header record into the buffers, sets the globals and the
// answers of the non-interactive windows (on a desktop the device options
// become the dialog's initial values), and calls LNSTM. Returns the exit
// status: 5 as well for a statement that went on after a refused SQL
// statement (it stands on part of its data). Throws DataFailure when the database fails while the records are
// loaded, std::runtime_error for a database or a loan that cannot be
// found.
int printStatement(const PrintOptions& options);

}  // namespace host
