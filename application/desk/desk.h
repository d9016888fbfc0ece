// The loan desk: the main window a payroll clerk works in (find an
// employee, list the loans, print a statement or several).
#pragma once

#include <optional>
#include <string>

namespace app {

// Opens the desk, on the database given or on none; returns the exit
// status of the command when the window is closed.
int runDesk(const std::optional<std::string>& database);

}  // namespace app
