// What an ODBC driver tells of the connection Qt's QODBC driver holds.
//
// Owns the calls made on the connection's ODBC handle beside Qt: the name
// of the database engine the driver reports (SQL_DBMS_NAME), which chooses
// the SQL dialect, and whether the driver knows the connection to be dead
// (SQL_ATTR_CONNECTION_DEAD).
#pragma once

#include <optional>

#include <QSqlDatabase>
#include <QString>

namespace payroll::data::detail {

// SQL_DBMS_NAME and SQL_DBMS_VER of an open QODBC connection ("PostgreSQL",
// "Microsoft SQL Server", "MariaDB", "SQLite", ...); none when the driver
// does not say.
struct DbmsName {
  QString name;
  QString version;
};
std::optional<DbmsName> dbmsOf(const QSqlDatabase& db);

// Whether the driver reports the connection as dead; false when it cannot
// tell.
bool odbcConnectionDead(const QSqlDatabase& db);

}  // namespace payroll::data::detail
