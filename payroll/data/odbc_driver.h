// What an ODBC driver tells of the connection Qt's QODBC driver holds.
//
// Owns the calls made on the connection's ODBC handle beside Qt: the name
// of the database engine the driver reports (SQL_DBMS_NAME), which chooses
// the SQL dialect, whether the driver knows the connection to be dead
// (SQL_ATTR_CONNECTION_DEAD), and the reading of a result row's values
// from the statement's handle in the forms each driver hands on whole.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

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

// How a result column's value is asked of the driver. Qt's driver asks
// for every text as UTF-16 and believes the length the driver gives with
// it; MariaDB's driver (3.1) gives one character less than it wrote for
// some texts with accents, and its UTF-8 form (in the session's character
// set) is measured right. A date is asked for as its text, so that one the
// driver cannot make a date of (MariaDB's 0000-00-00, PostgreSQL's
// infinity, a text that is no day in SQLite) arrives as it is stored and
// is judged by the reader, instead of arriving as NULL or as some other
// day.
enum class OdbcForm {
  Skip,      // not read
  Utf16Text, // a QString (which may hold NUL characters)
  Utf8Text,  // the driver's SQL_C_CHAR bytes, taken as UTF-8: a QString
  Number,    // a double
};

// The values of the current row of an executed QODBC query, one per
// column in `forms`, read in column order; a NULL is a null QVariant.
// Every value is read in parts as long as the driver has more of it.
struct OdbcRow {
  std::vector<QVariant> values;
  int failedColumn = -1;  // the first column asked for that the driver could not give, if any
  QString failure;        // the driver's reason for it
};
OdbcRow readOdbcRow(const QSqlQuery& query, std::span<const OdbcForm> forms);

}  // namespace payroll::data::detail
