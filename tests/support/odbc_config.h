// The test program's own ODBC configuration.
//
// Owns a private odbcinst.ini (the drivers of the Debian packages, under
// the names Debian gives them) and odbc.ini (the data sources the tests
// add) in a temporary folder, and points unixODBC at them (ODBCSYSINI,
// ODBCINI) before the program's first ODBC connection, so that neither the
// machine's nor the user's configuration takes part.
#pragma once

#include <map>
#include <string>

namespace lnstm::test {

// Debian's names of the drivers in odbcinst.ini.
inline constexpr const char* kPostgresOdbcDriver = "PostgreSQL Unicode";
inline constexpr const char* kMariaDbOdbcDriver = "MariaDB Unicode";
inline constexpr const char* kSqliteOdbcDriver = "SQLite3";

// Sets the configuration up on first use (the environment of the program,
// and of the programs it starts, from then on).
void useTestOdbcConfiguration();

// Adds (or replaces) a data source in the private odbc.ini.
void addOdbcDataSource(const std::string& name, const std::map<std::string, std::string>& attributes);

}  // namespace lnstm::test
