// The SQL of each engine, where the engines differ.
//
// Owns every difference between the engines the data library speaks to
// (SQLite, PostgreSQL, MySQL/MariaDB, SQL Server), natively or through
// ODBC: which engine an ODBC driver's report names; what a connection is
// told when it opens, and the check that it holds (literals whose only
// special character is the quote, UTF-8 texts); whether a result may be
// read as it streams; how a date goes as a parameter; the prefix of a
// text literal; the statements of a read-only snapshot. The column types
// and the schema's statements are in schema.cpp, by the same engines.
#pragma once

#include <string>
#include <string_view>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "payroll/data/data_library.h"

namespace payroll::data::detail {

// The engine an ODBC driver reports by its SQL_DBMS_NAME; None when it is
// none of those the library speaks.
Engine engineOfDbms(const QString& dbmsName);

// "SQLite", "PostgreSQL", "MySQL", "SQL Server".
std::string engineName(Engine engine);

// Prepares a connection that has just opened for the library: sets what
// the engine's session must hold and checks it. Throws std::runtime_error
// with the reason (in Spanish, without the address) when the session
// cannot be made to hold it.
//
// - PostgreSQL: standard_conforming_strings on (natively it is one of the
//   connection's start options; through ODBC it is set here); notices
//   kept off the terminal.
// - MySQL/MariaDB: NO_BACKSLASH_ESCAPES added to the session's sql_mode,
//   so that a backslash in a literal is a plain character; texts in UTF-8
//   (utf8mb4); natively, one statement to a text (Qt's driver opens its
//   connections taking several, for stored procedures, and a statement's
//   SQL text runs unprepared there: see runsTextsUnprepared).
// - SQLite, SQL Server: nothing to set: a quote is the only special
//   character of their literals.
// Read-only, the session refuses every write where the engine can be told
// so after opening: MySQL/MariaDB (SET SESSION TRANSACTION READ ONLY),
// PostgreSQL through ODBC (default_transaction_read_only), SQLite through
// ODBC (PRAGMA query_only). Natively, PostgreSQL and SQLite are opened
// read-only by their connection options instead; SQL Server has no such
// setting of a session.
void prepareSession(QSqlDatabase& db, Engine engine, bool odbc, bool readOnly);

// Whether a forward-only result is read row by row as the engine hands
// it, with other statements running beside it on the same connection.
// Only SQLite does; elsewhere a result is taken whole (a streaming result
// is cut short, or blocks the connection, when a keyed fetch runs in the
// middle of reading it).
bool readsResultsAsTheyStream(Engine engine);

// Whether a statement's SQL text (a file's result, setSql and
// selectRecords: its values written into it as literals, no parameters)
// runs as it is rather than prepared: natively on MySQL/MariaDB, where a
// prepared statement's values reach Qt's driver as binary numbers it
// writes out as texts again (a double then loses its last digit in some
// exponent forms) and reads back one QVariant at a time, while a text's
// rows arrive as the server's own texts, exact, which the data library
// reads itself (see mysqlResult in data_library.cpp).
bool runsTextsUnprepared(Engine engine, bool odbc);

// Whether a statement prepared once may run again as prepared. Not
// through the SQLite ODBC driver: it keeps the columns a statement had
// when it was prepared, and after a column is dropped it reads the table
// as it was.
bool keepsPreparedStatements(Engine engine, bool odbc);

// Whether a DATE parameter goes as its ISO text ("2021-02-15"): natively
// on SQLite, which has no date type. Elsewhere (and through the SQLite
// ODBC driver, which writes the same text) it goes as a date.
bool datesAsText(Engine engine, bool odbc);

// The parameter marker of a text parameter. Qt's ODBC driver of this
// Debian release passes a text parameter's length with its terminating
// zero character; the PostgreSQL and SQLite ODBC drivers stop at the zero,
// the MariaDB one and FreeTDS take it as part of the value: there the
// marker drops trailing zero characters (no text of the payroll holds
// one). MariaDB's ODBC driver (3.1) also miscounts a UTF-16 parameter with
// accents and writes whatever follows the value in memory after the zero:
// the data library binds its texts there as their UTF-8 bytes (see
// textsAsUtf8Bytes), which the marker makes a text again; a text bound as
// a text (the desk's) passes through it as it is. Elsewhere it is a plain
// "?".
QString textParameter(Engine engine, bool odbc);

// Whether a text parameter is bound as its UTF-8 bytes rather than as a
// text: through MariaDB's ODBC driver (see textParameter).
bool textsAsUtf8Bytes(Engine engine, bool odbc);

// What a text literal of FNSQLFMT starts with before its opening quote:
// "N" on SQL Server, whose N'...' literals hold any character whatever the
// database's code page; nothing elsewhere.
std::string_view textLiteralPrefix(Engine engine);

// The statements that start one read-only snapshot (every read after them
// sees the database as it was at the first), and the one that ends it:
// - SQLite: one read transaction (BEGIN ... COMMIT);
// - PostgreSQL: START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY;
// - MySQL/MariaDB: REPEATABLE READ, START TRANSACTION WITH CONSISTENT
//   SNAPSHOT, READ ONLY;
// - SQL Server: SNAPSHOT isolation (the database must allow it:
//   ALLOW_SNAPSHOT_ISOLATION ON), BEGIN TRANSACTION.
QStringList readSnapshotStart(Engine engine);
QString readSnapshotEnd(Engine engine);

}  // namespace payroll::data::detail
