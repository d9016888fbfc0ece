// The data library's operations on this thread's buffers and connection:
// clearing, keyed fetches, the SQL results of the files, record counts,
// writing a record, and the error state.
#include "payroll_data/libraries/data_library.h"

#include <QSqlError>
#include <QStringList>

#include "application/data/connection.h"
#include "application/data/field_map.h"
#include "application/data/record_io.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace payroll::data {
namespace {

using detail::fail;
using detail::Field;
using detail::PreparedQuery;
using detail::session;
using detail::succeed;
using detail::Table;
using detail::tableOf;

constexpr const char* kNotFound = "Registro no encontrado";
constexpr const char* kEndOfRows = "Registro no disponible";
constexpr const char* kNotOpen = "Base de datos no abierta";
constexpr const char* kSqlRefused = "Error en la sentencia SQL";
constexpr const char* kAccessFailed = "Error de acceso a la base de datos";

bool connected() {
  if (isOpen()) return true;
  fail(detail::kCodeNotOpen, kNotOpen);
  return false;
}

void failFromSource(const char* text, const QSqlQuery& query) {
  fail(detail::kCodeSource, text, query.lastError().databaseText().trimmed().toStdString());
  if (session().sourceError.empty()) session().sourceError = query.lastError().text().toStdString();
}

// A query on this thread's connection. SQLite reads its rows one at a time
// (forward only). On PostgreSQL a forward-only query streams its rows and
// is cut short by the next statement on the connection; the statement
// fetches by key in the middle of reading a result, so there the result is
// taken whole.
QSqlQuery newQuery() {
  QSqlQuery q(detail::database());
  q.setForwardOnly(engine() != Engine::PostgreSQL);
  return q;
}

bool prepareOnce(PreparedQuery& pq, const QString& text, const char* failureText) {
  if (pq.text == text && !text.isEmpty()) return true;
  pq.reset();
  pq.query = newQuery();
  if (!pq.query.prepare(text)) {
    failFromSource(failureText, pq.query);
    pq.reset();
    return false;
  }
  pq.text = text;
  return true;
}

QString selectByKey(const Table& table, std::span<const std::string_view> keyFields) {
  QStringList conditions;
  for (std::string_view f : keyFields) conditions << QString::fromLatin1(f.data(), qsizetype(f.size())) + " = ?";
  return QStringLiteral("SELECT * FROM %1 WHERE %2")
      .arg(QString::fromLatin1(table.name.data(), qsizetype(table.name.size())),
           conditions.join(QStringLiteral(" AND ")));
}

QString insertInto(const Table& table) {
  QStringList names;
  QStringList marks;
  for (const Field& f : table.fields) {
    names << QString::fromLatin1(f.name.data(), qsizetype(f.name.size()));
    marks << QStringLiteral("?");
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(QString::fromLatin1(table.name.data(), qsizetype(table.name.size())),
           names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

void loadCurrentRow(const Table& table, PreparedQuery& pq) {
  if (!pq.columnsKnown) {
    pq.columns = detail::mapColumns(table, pq.query);
    pq.columnsKnown = true;
  }
  detail::loadRow(table, pq.query, pq.columns);
}

}  // namespace

void clear(File file) {
  tableOf(file).clearBuffer();
  succeed();
}

void fetch(Key key) {
  if (!connected()) return;
  const detail::KeyFields keyFields = detail::keyFieldsOf(key);
  const Table& table = tableOf(keyFields.file);
  PreparedQuery& pq = session().fetches[key];
  if (!prepareOnce(pq, selectByKey(table, keyFields.fields), kAccessFailed)) return;

  for (std::size_t i = 0; i < keyFields.fields.size(); ++i) {
    const Field* f = detail::findField(table, keyFields.fields[i]);
    pq.query.bindValue(static_cast<int>(i), detail::boundValue(table, *f, engine()));
  }
  if (!pq.query.exec()) {
    failFromSource(kAccessFailed, pq.query);
    return;
  }
  if (!pq.query.next()) {
    if (pq.query.lastError().isValid())
      failFromSource(kAccessFailed, pq.query);
    else
      fail(detail::kCodeNotFound, kNotFound);
    pq.query.finish();
    return;
  }
  loadCurrentRow(table, pq);
  pq.query.finish();
  succeed();
}

int accessFetch(Key key) {
  fetch(key);
  return errorText().empty() ? 0 : 1;
}

void setSql(File file, std::string_view sql) {
  PreparedQuery& pq = session().results.at(static_cast<std::size_t>(file));
  pq.query.finish();  // the earlier result is replaced, read to the end or not
  if (!connected()) return;
  // The statement builds its SQL in Windows-1252; the database holds UTF-8.
  const QString text = QString::fromStdString(rt::toUtf8(rt::trimRight(sql)));
  if (!prepareOnce(pq, text, kSqlRefused)) return;
  if (!pq.query.exec()) {
    failFromSource(kSqlRefused, pq.query);
    pq.reset();
    return;
  }
  succeed();
}

int next(File file) {
  PreparedQuery& pq = session().results.at(static_cast<std::size_t>(file));
  if (!pq.query.isActive()) {
    fail(detail::kCodeEndOfRows, kEndOfRows);
    return 1;
  }
  if (!pq.query.next()) {
    if (pq.query.lastError().isValid())
      failFromSource(kAccessFailed, pq.query);
    else
      fail(detail::kCodeEndOfRows, kEndOfRows);
    // Releases the rows (and SQLite's read lock) but keeps the statement.
    pq.query.finish();
    return 1;
  }
  loadCurrentRow(tableOf(file), pq);
  succeed();
  return 0;
}

std::int64_t records(File file) {
  if (!connected()) return -1;
  const Table& table = tableOf(file);
  QSqlQuery q = newQuery();
  const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1")
                          .arg(QString::fromLatin1(table.name.data(), qsizetype(table.name.size())));
  if (!q.exec(sql) || !q.next()) {
    failFromSource(kAccessFailed, q);
    return -1;
  }
  succeed();
  return q.value(0).toLongLong();
}

void insert(File file) {
  if (!connected()) return;
  const Table& table = tableOf(file);
  PreparedQuery& pq = session().inserts[file];
  if (!prepareOnce(pq, insertInto(table), kAccessFailed)) return;
  for (std::size_t i = 0; i < table.fields.size(); ++i)
    pq.query.bindValue(static_cast<int>(i), detail::boundValue(table, table.fields[i], engine()));
  if (!pq.query.exec()) {
    failFromSource(kAccessFailed, pq.query);
    return;
  }
  succeed();
}

std::string errorText() { return session().errorText; }
std::string errorCode() { return session().errorCode; }
std::string sourceError() { return session().sourceError; }

}  // namespace payroll::data
