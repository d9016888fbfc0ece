// The commands of the host: setting up a database and printing a loan's
// statement through the module.
#pragma once

#include <stdexcept>
#include <string>

#include "application/host/options.h"

namespace host {

// The database failed, or held a value its column cannot hold, while the
// host loaded the loan or the page-header record: exit status 5.
struct DataFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Creates the schema (and, with withDemo, the sample payroll data) in the
// database. Throws std::runtime_error when it cannot.
void initDatabase(const std::string& db, bool withDemo);

// Loads the loan and the page-header record into the buffers, sets the
// globals and the answers of the non-interactive windows, and calls LNSTM.
// Returns the exit status. Throws DataFailure when the database fails
// while the records are loaded, std::runtime_error for a database or a
// loan that cannot be found.
int printStatement(const PrintOptions& options);

}  // namespace host
