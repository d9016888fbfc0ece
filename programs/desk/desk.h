// The loan desk: the main window a payroll clerk works in (find an
// employee, list the loans, print a statement or several).
#pragma once

#include <optional>
#include <string>

namespace app {

// Opens the desk, on the database given (else the one opened last, when
// it is still there); returns the exit status of the command when the
// window is closed. Needs the QApplication; loads the statement module as
// `lnstm print` does (a module that cannot be loaded is told, status 1).
int runDesk(const std::optional<std::string>& database);

}  // namespace app
