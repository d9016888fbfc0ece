// Moving values between result rows, bound parameters and record buffers.
//
// Owns the conversions at the database edge: Windows-1252 texts in the
// buffers against UTF-8 in the database, a text longer than its field cut
// to the field, NULL read as blank or zero, SQL dates (or ISO date texts)
// against stored dates; the forms in which an ODBC driver is asked for
// each value (odbc_driver.h); the rows of a SQLite query read through
// SQLite's own interface and the rows of a PostgreSQL result through
// libpq's, by column position and without a QVariant for the values that
// need none (loadSqliteRow, loadPostgresRow); and the check that every
// value read is one its field can take.
//
// What a row may hold, by the kind of the field (NULL, and a text of
// blanks only, read as blank, zero or no date in every kind):
// - REAL: a finite number, or a text that is one ('abc', 'NaN', 'inf',
//   '1e400' are refused).
// - LONG: a whole number from -2147483648 to 2147483647, as a number or a
//   text (2.5, 'abc', 3000000000 are refused).
// - DATE: a real date, as a date or an ISO text "YYYY-MM-DD" with an
//   optional time after it ('2021-02-30', '0000-00-00', 'infinity', junk
//   are refused, through ODBC as natively). A date that becomes a key of
//   the schedule (DateUse::ScheduleKey in field_map.h) lies from 1 January
//   1900 to 31 December 2199: in that range every day number has six
//   digits, so the day-number keys sort as the dates do
//   (runtime/dates/day_number.h). A date that is only printed may be any
//   day a day number holds, 1 January 1601 to 31 December 9999.
// - Text: anything but a NUL character, which would cut the text short.
// A result must also have a column for every field of the record: a
// missing one is a failure, not a field left as it was.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <QSqlQuery>
#include <QVariant>

#include "payroll/data/connection.h"
#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"
#include "runtime/dates/day_number.h"

struct sqlite3_stmt;  // SQLite's prepared statement (sqlite3.h, for record_io.cpp alone)
struct pg_result;     // libpq's PGresult (libpq-fe.h)

namespace payroll::data::detail {

// The dates a DATE column that is a schedule key may hold (see above).
inline constexpr rt::DayNumber kFirstReadableDay = 109208;  // 1 January 1900
inline constexpr rt::DayNumber kLastReadableDay = 218780;   // 31 December 2199

// For each column of the query's current result, the field it falls on
// (nullptr for a column the record does not have). Failed, naming the
// table and the column, when the result has no column for a field.
Outcome mapColumns(const Table& table, const QSqlQuery& query, std::vector<const Field*>& columns);

// The values of the query's current row, read once, by column: a null
// QVariant for a column no field takes. Through ODBC they are read from
// the statement's handle in the forms of odbc_driver.h (never through
// Qt's own reading, which the row's values must then not be asked of).
struct RowValues {
  std::vector<QVariant> values;
  int unreadColumn = -1;  // through ODBC: the first column the driver could not give
  QString driverReason;   // its reason
};
RowValues readRowValues(const QSqlQuery& query, const std::vector<const Field*>& columns);

// A column of the row a SQLite statement stands on (the same statement
// Qt's driver prepared and stepped, on its connection): its value as Qt's
// driver would give it; its UTF-8 text when it is a text that would reach
// Qt unchanged (good UTF-8, no NUL, none of the characters SQLite's
// translation to UTF-16 replaces), else nullopt.
QVariant sqliteValue(sqlite3_stmt* statement, int column);
std::optional<std::string_view> sqliteUnchangedText(sqlite3_stmt* statement, int column);

// Writes the row a SQLite statement stands on into the table's buffer on
// this thread, as loadRow would write the values Qt's driver gives: a
// text that is good UTF-8, a finite number, a whole number in range and
// a plain ISO date the field takes go straight in; anything else (a
// refusal above all) takes the value as Qt's driver builds it, so that
// every refusal and its message stay the same.
Outcome loadSqliteRow(const Table& table, sqlite3_stmt* statement, const std::vector<const Field*>& columns);

// A column of a row of a PostgreSQL result (the result Qt's driver ran
// and holds whole, `row` the query's current row): its UTF-8 text when it
// is a text column whose value reaches Qt unchanged (good UTF-8, as
// QString::fromUtf8 keeps it), else nullopt (a NULL, another type).
std::optional<std::string_view> postgresUnchangedText(const pg_result* result, int row, int column);

// Writes that row into the table's buffer on this thread, as loadRow would
// write the values Qt's driver gives: a NULL, a text column's good UTF-8,
// a double precision's finite number, an integer's whole number and a
// date column's plain ISO date the field takes go straight in; any other
// value (a refusal above all) is asked of `query` as Qt's driver builds
// it, so that every refusal and its message stay the same.
Outcome loadPostgresRow(const Table& table, const QSqlQuery& query, const pg_result* result, int row,
                        const std::vector<const Field*>& columns);

// A row of a MariaDB result run unprepared (runsTextsUnprepared in
// dialect.h) as the client holds it: the server's texts of its values
// (nullptr for a NULL), their lengths, and its place in the result.
struct MysqlRow {
  char** values;
  const unsigned long* lengths;
  int index;
};

// A column of such a row: its UTF-8 text when Qt's driver gives that
// column as a text (`qtType` the QMetaType id of the column) and the text
// reaches Qt unchanged, else nullopt.
std::optional<std::string_view> mysqlUnchangedText(const MysqlRow& row, int column, int qtType);

// A column's value as Qt's driver gives it: `query` (the query that ran
// the text) is moved to the row first, which leaves the client's place
// in the result where reading the rows in turn has it.
QVariant mysqlQtValue(QSqlQuery& query, const MysqlRow& row, int column);

// Writes such a row into the table's buffer on this thread, as loadRow
// would write the values Qt's driver gives: a NULL, a text column's good
// UTF-8, a DOUBLE or DECIMAL's finite number, an integer's whole number in
// range and a DATE's plain ISO date the field takes go straight in; any
// other value (a refusal above all) is mysqlQtValue, so that every
// refusal and its message stay the same.
Outcome loadMysqlRow(const Table& table, QSqlQuery& query, const MysqlRow& row, const std::vector<int>& qtTypes,
                     const std::vector<const Field*>& columns);

// Writes a row's values into the table's buffer on this thread. Failed,
// naming the table, the column, the record (the loan, when the record has
// one) and the value, when a value is not one its field can take or the
// driver could not give it; the buffer is then left as it was.
Outcome loadRow(const Table& table, const RowValues& row, const std::vector<const Field*>& columns);

// The value of a buffer field as a parameter: texts without trailing
// blanks (as UTF-8 bytes where textsAsUtf8Bytes in dialect.h says so), a
// zero date as NULL, a date as a date or as its ISO text (see datesAsText
// in dialect.h).
QVariant boundValue(const Table& table, const Field& field, bool datesAsText);

}  // namespace payroll::data::detail
