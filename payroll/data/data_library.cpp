// The data library's operations on this thread's buffers and connection:
// clearing, keyed fetches, the SQL results of the files, record counts and
// writing a record, each with its outcome (see data_library.h). Key texts
// are compared here, on the values as they come, so that no collation of
// the database decides which rows are the key's. On SQLite the rows of a
// result are stepped and read through SQLite's own interface, on the
// statement Qt's driver prepared and ran (see readSqliteRow); on
// PostgreSQL Qt's driver moves through the rows and they are read from
// the result it holds through libpq (see postgresResult); on MariaDB a
// file's SQL text runs unprepared and its rows are read from the result
// Qt's driver stored, through MariaDB's client (see mysqlResult).
#include "payroll/data/data_library.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>
#include <QStringList>

#include "payroll/data/connection.h"
#include "payroll/data/dialect.h"
#include "payroll/data/field_map.h"
#include "payroll/data/outcomes.h"
#include "payroll/data/record_io.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace payroll::data {
namespace {

using detail::Field;
using detail::PreparedQuery;
using detail::session;
using detail::Table;
using detail::tableOf;

// A query on this thread's connection. SQLite reads its rows one at a time
// (forward only). Elsewhere a forward-only query streams its rows and is
// cut short by (or blocks) the next statement on the connection; the
// statement fetches by key in the middle of reading a result, so there the
// result is taken whole.
QSqlQuery newQuery() {
  QSqlQuery q(detail::database());
  q.setForwardOnly(detail::readsResultsAsTheyStream(engine()));
  return q;
}

QVariant boundValue(const Table& table, const Field& field) {
  return detail::boundValue(table, field, detail::datesAsText(engine(), throughOdbc()));
}

// A failure of the database on a table: the loss of the connection when
// it has gone, else the engine's reason.
Outcome failureOn(const Table& table, const QSqlError& error) {
  if (detail::connectionGone(error)) return detail::connectionLost(table);
  return detail::accessFailed(table, error);
}

// Prepares the text unless the query already holds it; the engine's
// refusal otherwise (the query is then reset).
std::optional<QSqlError> prepareOnce(PreparedQuery& pq, const QString& text) {
  if (pq.text == text && !text.isEmpty() && detail::keepsPreparedStatements(engine(), throughOdbc()))
    return std::nullopt;
  pq.reset();
  pq.query = newQuery();
  if (!pq.query.prepare(text)) {
    QSqlError error = pq.query.lastError();
    detail::leaveSnapshotAfterFailure();
    pq.reset();
    return error;
  }
  pq.text = text;
  return std::nullopt;
}

// Runs a query, prepared here unless it already is; `bind` sets its
// parameters. A statement prepared by an earlier call may no longer run
// as prepared though it is sound (PostgreSQL keeps the plan of the table
// as it was, and refuses it once a column has gone): such a one is
// prepared afresh and run once more. The engine's refusal, when it does
// not run; the query is then reset.
template <class Bind>
std::optional<QSqlError> run(PreparedQuery& pq, const QString& text, Bind bind) {
  const int attempts = pq.text == text && !text.isEmpty() ? 2 : 1;
  QSqlError error;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (auto refusal = prepareOnce(pq, text)) return refusal;
    bind(pq.query);
    if (pq.query.exec()) {
      pq.standsOnFirstRow = true;
      return std::nullopt;
    }
    error = pq.query.lastError();
    // On a connection that has gone there is nothing to prepare again
    // (and releasing the statement would only make the driver complain).
    if (detail::connectionGone(error)) return error;
    detail::leaveSnapshotAfterFailure();
    pq.reset();
  }
  return error;
}

// Runs a file's SQL text (no parameters): as it is where the engine runs
// such texts unprepared (runsTextsUnprepared in dialect.h), else as run
// does. The engine's refusal, when it does not run; the query is then
// reset, unless the connection has gone (as run leaves it).
std::optional<QSqlError> runText(PreparedQuery& pq, const QString& text) {
  if (!detail::runsTextsUnprepared(engine(), throughOdbc())) return run(pq, text, [](QSqlQuery&) {});
  pq.reset();
  pq.query = newQuery();
  if (pq.query.exec(text)) {
    pq.text = text;
    pq.unprepared = true;
    return std::nullopt;
  }
  QSqlError error = pq.query.lastError();
  if (detail::connectionGone(error)) return error;
  detail::leaveSnapshotAfterFailure();
  pq.reset();
  return error;
}

// Why this thread cannot reach its database, when it cannot: never
// opened, or the connection has gone since (the server ended it).
std::optional<Outcome> unreachable(const Table& table) {
  if (isOpen()) return std::nullopt;
  if (session().connectionName.isEmpty()) return detail::notOpen();
  return detail::connectionLost(table);
}

QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// The parameter marker of a field (see textParameter in dialect.h).
QString marker(const Field& field) {
  if (field.kind != detail::FieldKind::Text) return QStringLiteral("?");
  return detail::textParameter(engine(), throughOdbc());
}

QString selectByKey(const Table& table, std::span<const std::string_view> keyFields) {
  QStringList conditions;
  for (std::string_view f : keyFields) conditions << latin1(f) + " = " + marker(*detail::findField(table, f));
  return QStringLiteral("SELECT * FROM %1 WHERE %2").arg(latin1(table.name), conditions.join(QStringLiteral(" AND ")));
}

QString insertInto(const Table& table) {
  QStringList names;
  QStringList marks;
  for (const Field& f : table.fields) {
    names << latin1(f.name);
    marks << marker(f);
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(latin1(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// After an execution: which field each result column falls on. A column
// missing for a field is remembered as the result's failure.
void mapResultColumns(const Table& table, PreparedQuery& pq) {
  const Outcome mapped = detail::mapColumns(table, pq.query, pq.columns);
  pq.columnsFailure = mapped.ok() ? std::string() : mapped.message;
  if (pq.unprepared) {
    const QSqlRecord record = pq.query.record();
    pq.columnTypes.assign(static_cast<std::size_t>(record.count()), QMetaType::UnknownType);
    for (int i = 0; i < record.count(); ++i) pq.columnTypes[static_cast<std::size_t>(i)] = record.field(i).metaType().id();
  }
}

// A text as a key is bound and compared: UTF-8, without trailing blanks.
QString keyText(std::string_view cp1252) { return QString::fromStdString(rt::toUtf8(rt::trimRight(cp1252))); }

// Whether a keyed fetch of the field could find the value: a text that
// Windows-1252 holds, that fits the field whole and ends in no blank.
bool bindableText(const Field& field, std::string_view utf8) {
  const std::string text = rt::fromUtf8(utf8);
  return text.size() < field.width && text.find('\0') == std::string::npos && rt::trimRight(text) == text &&
         rt::toUtf8(text) == utf8;
}

bool bindable(const Field& field, const QVariant& value) {
  if (value.isNull()) return false;
  return bindableText(field, value.toString().toStdString());
}

// The value of a row that falls on the field: its last column, as loadRow
// writes the columns in order.
QVariant valueOf(const PreparedQuery& pq, const detail::RowValues& row, const Field& field) {
  for (std::size_t i = pq.columns.size(); i-- > 0;)
    if (pq.columns[i] == &field) return row.values[i];
  return {};
}

// Whether a row holds the query's key texts, compared here character for
// character rather than by the table's collation.
bool holdsKeys(const PreparedQuery& pq, const detail::RowValues& row) {
  for (const detail::ExactText& e : pq.exact) {
    const QVariant value = valueOf(pq, row, *e.field);
    const bool holds = e.anyBindable ? bindable(*e.field, value) : !value.isNull() && value.toString() == e.text;
    if (!holds) return false;
  }
  return true;
}

// The key fields of a keyed fetch, as the row must hold them: exactly the
// texts bound.
std::vector<detail::ExactText> exactKey(const Table& table, std::span<const std::string_view> keyFields) {
  std::vector<detail::ExactText> exact;
  for (std::string_view name : keyFields) {
    const Field* f = detail::findField(table, name);
    if (f->kind != detail::FieldKind::Text) continue;
    const QString text = boundValue(table, *f).toString();
    exact.push_back({f, text, false, text.toStdString()});
  }
  return exact;
}

// The RowKeys of a result in the form holdsKeys compares; nullopt when
// one names a column the record has not.
std::optional<std::vector<detail::ExactText>> exactTexts(const Table& table, const RowKeys& keys) {
  std::vector<detail::ExactText> exact;
  for (const auto& [column, text] : keys.equal) {
    const Field* f = detail::findField(table, column);
    if (!f) return std::nullopt;
    const QString key = keyText(text);
    exact.push_back({f, key, false, key.toStdString()});
  }
  for (std::string_view column : keys.bindable) {
    const Field* f = detail::findField(table, column);
    if (!f) return std::nullopt;
    exact.push_back({f, QString(), true, std::string()});
  }
  return exact;
}

// The SQLite statement under a query of Qt's SQLite driver; nullptr on
// the other engines.
sqlite3_stmt* sqliteStatement(const QSqlQuery& query) {
  if (engine() != Engine::SQLite || throughOdbc() || !query.result()) return nullptr;
  const QVariant handle = query.result()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0) return nullptr;
  return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

// A failed step as Qt's driver reports it, so that the outcome and its
// message are those of a row read through Qt.
QSqlError stepFailure(sqlite3_stmt* statement, int code) {
  return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                   QString(static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(statement)))),
                   QSqlError::ConnectionError, QString::number(code));
}

enum class Step { Row, Done, Failed };

// Moves the statement to its next row as Qt's driver would: the first row
// is the one the driver stepped to as the query ran; at the end the
// statement is reset (its read lock released); a failure is told in
// Qt's driver's words, the generic error after the reset that names it.
Step stepSqlite(PreparedQuery& pq, sqlite3_stmt* statement, QSqlError& failure) {
  if (pq.standsOnFirstRow) {
    pq.standsOnFirstRow = false;
    return sqlite3_stmt_busy(statement) ? Step::Row : Step::Done;
  }
  int code = sqlite3_step(statement);
  switch (code) {
    case SQLITE_ROW: return Step::Row;
    case SQLITE_DONE: sqlite3_reset(statement); return Step::Done;
    case SQLITE_CONSTRAINT:
    case SQLITE_ERROR:
      code = sqlite3_reset(statement);
      failure = stepFailure(statement, code);
      return Step::Failed;
    default:
      failure = stepFailure(statement, code);
      sqlite3_reset(statement);
      return Step::Failed;
  }
}

// holdsKeys on a row read the short way: a column's text that reaches Qt
// unchanged (`unchangedText(column)`) is compared as its UTF-8 bytes, any
// other value as Qt's driver gives it (`qtValue(column)`).
template <class UnchangedText, class QtValue>
bool rowHoldsKeys(const PreparedQuery& pq, UnchangedText unchangedText, QtValue qtValue) {
  for (const detail::ExactText& e : pq.exact) {
    int column = -1;
    for (std::size_t i = pq.columns.size(); i-- > 0 && column < 0;)
      if (pq.columns[i] == e.field) column = static_cast<int>(i);
    bool holds = false;
    if (column < 0) {
      holds = false;  // as holdsKeys on the null value of a field no column falls on
    } else if (const std::optional<std::string_view> text = unchangedText(column)) {
      holds = e.anyBindable ? bindableText(*e.field, *text) : *text == e.utf8;
    } else {
      const QVariant value = qtValue(column);
      holds = e.anyBindable ? bindable(*e.field, value) : !value.isNull() && value.toString() == e.text;
    }
    if (!holds) return false;
  }
  return true;
}

bool sqliteRowHoldsKeys(const PreparedQuery& pq, sqlite3_stmt* statement) {
  return rowHoldsKeys(
      pq, [&](int column) { return detail::sqliteUnchangedText(statement, column); },
      [&](int column) { return detail::sqliteValue(statement, column); });
}

// readRow on SQLite: the values go from SQLite's own UTF-8 texts and
// numbers into the buffer, without Qt's driver turning every text into
// UTF-16 and every value into a QVariant first.
Outcome readSqliteRow(const Table& table, PreparedQuery& pq, sqlite3_stmt* statement, Outcome (*noRow)()) {
  QSqlError failure;
  for (;;) {
    switch (stepSqlite(pq, statement, failure)) {
      case Step::Row: break;
      case Step::Done: return noRow();
      case Step::Failed: return failureOn(table, failure);
    }
    if (sqliteRowHoldsKeys(pq, statement)) return detail::loadSqliteRow(table, statement, pq.columns);
  }
}

// The result under a query of Qt's PostgreSQL driver, which holds it
// whole (a query there is not forward only, see newQuery); nullptr on the
// other engines, and where libpq cannot be reached beside the driver.
const PGresult* postgresResult(const QSqlQuery& query) {
  if (engine() != Engine::PostgreSQL || throughOdbc() || !query.result() || query.isForwardOnly()) return nullptr;
  const QVariant handle = query.result()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_result*") != 0 || PQlibVersion() == 0) return nullptr;
  return *static_cast<PGresult* const*>(handle.constData());
}

bool postgresRowHoldsKeys(const PreparedQuery& pq, const PGresult* result, int row) {
  return rowHoldsKeys(
      pq, [&](int column) { return detail::postgresUnchangedText(result, row, column); },
      [&](int column) { return pq.query.value(column); });
}

// The result Qt's MariaDB driver stored for a text run unprepared
// (runText); nullptr for any other query (a prepared one's handle is only
// its columns' description).
MYSQL_RES* mysqlResult(const PreparedQuery& pq) {
  if (!pq.unprepared || !pq.query.result()) return nullptr;
  const QVariant handle = pq.query.result()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "st_mysql_res*") != 0) return nullptr;
  return *static_cast<MYSQL_RES* const*>(handle.constData());
}

bool mysqlRowHoldsKeys(PreparedQuery& pq, const detail::MysqlRow& row) {
  return rowHoldsKeys(
      pq,
      [&](int column) {
        return detail::mysqlUnchangedText(row, column, pq.columnTypes[static_cast<std::size_t>(column)]);
      },
      [&](int column) { return detail::mysqlQtValue(pq.query, row, column); });
}

// readRow on such a result: the rows in turn, as the client stored them.
Outcome readMysqlRow(const Table& table, PreparedQuery& pq, MYSQL_RES* result, Outcome (*noRow)()) {
  while (MYSQL_ROW values = mysql_fetch_row(result)) {
    const detail::MysqlRow row{values, mysql_fetch_lengths(result), pq.rowsRead++};
    if (mysqlRowHoldsKeys(pq, row)) return detail::loadMysqlRow(table, pq.query, row, pq.columnTypes, pq.columns);
  }
  return noRow();
}

// The next row of an executed query that holds its key texts into the
// table's buffer; `noRow` is the outcome when there is none. A row passed
// over is not read: it is not one the statement selects.
Outcome readRow(const Table& table, PreparedQuery& pq, Outcome (*noRow)()) {
  if (!pq.columnsFailure.empty()) return detail::failed(pq.columnsFailure);
  if (sqlite3_stmt* statement = sqliteStatement(pq.query)) return readSqliteRow(table, pq, statement, noRow);
  if (MYSQL_RES* result = mysqlResult(pq)) return readMysqlRow(table, pq, result, noRow);
  while (pq.query.next()) {
    if (const PGresult* result = postgresResult(pq.query)) {
      if (postgresRowHoldsKeys(pq, result, pq.query.at()))
        return detail::loadPostgresRow(table, pq.query, result, pq.query.at(), pq.columns);
      continue;
    }
    // Read once, for the keys and the buffer; a row the driver could not
    // give whole is told, not passed over.
    const detail::RowValues row = detail::readRowValues(pq.query, pq.columns);
    if (row.unreadColumn >= 0 || holdsKeys(pq, row)) return detail::loadRow(table, row, pq.columns);
  }
  if (pq.query.lastError().isValid()) return failureOn(table, pq.query.lastError());
  return noRow();
}

// After a result's statement ran: its columns mapped and the texts its
// rows must hold set.
Outcome prepareResult(const Table& table, PreparedQuery& pq, const RowKeys& keys) {
  mapResultColumns(table, pq);
  std::optional<std::vector<detail::ExactText>> exact = exactTexts(table, keys);
  if (!exact) {
    pq.reset();
    return detail::failed("Las claves pedidas no son columnas de la tabla " + std::string(table.name));
  }
  pq.exact = std::move(*exact);
  return detail::succeeded();
}

}  // namespace

void clear(File file) { tableOf(file).clearBuffer(); }

Outcome fetch(Key key) {
  const detail::KeyFields keyFields = detail::keyFieldsOf(key);
  const Table& table = tableOf(keyFields.file);
  if (auto down = unreachable(table)) return *down;
  PreparedQuery& pq = session().fetches[key];
  const auto bindKey = [&](QSqlQuery& query) {
    for (std::size_t i = 0; i < keyFields.fields.size(); ++i) {
      const Field* f = detail::findField(table, keyFields.fields[i]);
      query.bindValue(static_cast<int>(i), boundValue(table, *f));
    }
  };
  if (const auto refusal = run(pq, selectByKey(table, keyFields.fields), bindKey))
    return failureOn(table, *refusal);
  mapResultColumns(table, pq);
  pq.exact = exactKey(table, keyFields.fields);
  const Outcome outcome = readRow(table, pq, detail::notFound);
  pq.query.finish();
  return outcome;
}

Outcome setSql(File file, std::string_view sql, const RowKeys& keys) {
  const Table& table = tableOf(file);
  PreparedQuery& pq = session().results.at(static_cast<std::size_t>(file));
  pq.query.finish();  // the earlier result is replaced, read to the end or not
  if (auto down = unreachable(table)) {
    pq.reset();
    return *down;
  }
  // The statement builds its SQL in Windows-1252; the database holds UTF-8.
  const QString text = QString::fromStdString(rt::toUtf8(rt::trimRight(sql)));
  if (const auto refusal = runText(pq, text)) {
    // A lost connection or a damaged file is a failure of the database,
    // not a statement it refused.
    if (detail::errorKind(*refusal, engine(), throughOdbc()) != detail::ErrorKind::Refused ||
        detail::connectionGone(*refusal))
      return failureOn(table, *refusal);
    return detail::refusedStatement(*refusal);
  }
  return prepareResult(table, pq, keys);
}

Outcome selectRecords(File file, std::string_view sql, const RowKeys& keys) {
  const Table& table = tableOf(file);
  PreparedQuery& pq = session().results.at(static_cast<std::size_t>(file));
  pq.query.finish();
  if (auto down = unreachable(table)) {
    pq.reset();
    return *down;
  }
  const QString text = QString::fromStdString(rt::toUtf8(rt::trimRight(sql)));
  if (const auto refusal = runText(pq, text)) return detail::accessFailed(table, *refusal);
  return prepareResult(table, pq, keys);
}

Outcome next(File file) {
  PreparedQuery& pq = session().results.at(static_cast<std::size_t>(file));
  if (!pq.query.isActive()) return detail::endOfRows();
  const Outcome outcome = readRow(tableOf(file), pq, detail::endOfRows);
  // At the end or on a failure the rows (and SQLite's read lock) are
  // released, the statement kept; the file has no result from then on.
  if (!outcome.ok()) pq.query.finish();
  return outcome;
}

RecordCount records(File file) {
  const Table& table = tableOf(file);
  if (auto down = unreachable(table)) return {*down, 0};
  QSqlQuery q = newQuery();
  if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(latin1(table.name))) || !q.next())
    return {failureOn(table, q.lastError()), 0};
  return {detail::succeeded(), q.value(0).toLongLong()};
}

Outcome insert(File file) {
  const Table& table = tableOf(file);
  if (auto down = unreachable(table)) return *down;
  PreparedQuery& pq = session().inserts[file];
  if (const auto refusal = prepareOnce(pq, insertInto(table))) return failureOn(table, *refusal);
  for (std::size_t i = 0; i < table.fields.size(); ++i)
    pq.query.bindValue(static_cast<int>(i), boundValue(table, table.fields[i]));
  if (!pq.query.exec()) return failureOn(table, pq.query.lastError());
  return detail::succeeded();
}

}  // namespace payroll::data
