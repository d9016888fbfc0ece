// The outcomes of the data library's calls and their texts (outcomes.h).
#include "payroll/data/outcomes.h"

#include <sqlite3.h>

#include <algorithm>

#include <QStringList>

#include "runtime/text/codepage.h"

namespace payroll::data::detail {
namespace {

// The codes of a native error text: one, or several joined by ';' (Qt's
// ODBC driver gives each diagnostic record's).
QStringList nativeCodes(const QSqlError& error) {
  QStringList codes = error.nativeErrorCode().split(u';', Qt::SkipEmptyParts);
  for (QString& code : codes) code = code.trimmed();
  return codes;
}

// SQLSTATE class 08 is a connection exception on every engine that speaks
// SQLSTATE; PostgreSQL adds its own shutdown codes.
bool connectionState(const QString& sqlState) { return sqlState.size() == 5 && sqlState.startsWith(u"08"); }

bool postgresGone(const QString& sqlState) {
  return connectionState(sqlState) || sqlState == u"57P01" || sqlState == u"57P02" || sqlState == u"57P03";
}

// The client library's numbers: the server shutting down (1053), killed
// the connection (1927), could not be reached (2002, 2003), went away
// (2006), the connection was lost (2013, 2055) or ended for being idle
// (4031).
bool mysqlGone(const QString& code) {
  static const QStringList gone = {QStringLiteral("1053"), QStringLiteral("1927"), QStringLiteral("2002"),
                                   QStringLiteral("2003"), QStringLiteral("2006"), QStringLiteral("2013"),
                                   QStringLiteral("2055"), QStringLiteral("4031")};
  return gone.contains(code);
}

// The primary result code under SQLite's extended ones; -1 for none.
int sqlitePrimaryCode(const QString& code) {
  bool number = false;
  const int value = code.toInt(&number);
  return number ? value & 0xFF : -1;
}

bool sqliteDamaged(const QString& code) {
  const int primary = sqlitePrimaryCode(code);
  return primary == SQLITE_IOERR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

bool sqliteFileDamaged(const QSqlError& error) {
  const QStringList codes = nativeCodes(error);
  return std::any_of(codes.begin(), codes.end(), sqliteDamaged);
}

ErrorKind errorKind(const QSqlError& error, Engine engine, bool odbc) {
  // Qt's SQLite driver gives every failed row step the type of a
  // connection error, a missing table too: there the codes alone tell.
  if (error.type() == QSqlError::ConnectionError && (odbc || engine != Engine::SQLite))
    return ErrorKind::ConnectionLost;
  for (const QString& code : nativeCodes(error)) {
    if (odbc) {
      if (connectionState(code)) return ErrorKind::ConnectionLost;
      continue;
    }
    switch (engine) {
      case Engine::PostgreSQL:
        if (postgresGone(code)) return ErrorKind::ConnectionLost;
        break;
      case Engine::MySQL:
        if (mysqlGone(code)) return ErrorKind::ConnectionLost;
        break;
      case Engine::SQLite:
        // A file that can no longer be opened (its journal, a page of it
        // gone) while the run reads it is a failure of the file as well.
        if (sqliteDamaged(code) || sqlitePrimaryCode(code) == SQLITE_CANTOPEN) return ErrorKind::Damaged;
        break;
      case Engine::SQLServer:
      case Engine::None: break;
    }
  }
  return ErrorKind::Refused;
}

Outcome succeeded() { return {}; }
Outcome notFound() { return {Status::Missing, std::string(kNotFound)}; }
Outcome endOfRows() { return {Status::Missing, std::string(kEndOfRows)}; }
Outcome notOpen() { return {Status::Failed, std::string(kNotOpen)}; }
Outcome failed(std::string message) { return {Status::Failed, oneLine(message)}; }

Outcome refusedStatement(const QSqlError& error) {
  Outcome refusal = failed(std::string(kSqlRefused) + " " + engineReason(error));
  refusal.refused = true;
  return refusal;
}

Outcome accessFailed(const Table& table, const QSqlError& error) {
  return failed(std::string(kAccessFailed) + " en la tabla " + std::string(table.name) + ": " +
                engineReason(error));
}

Outcome connectionLost(const Table& table) {
  return failed(std::string(kAccessFailed) + " en la tabla " + std::string(table.name) +
                ": se perdio la conexion con la base de datos");
}

std::string engineReason(const QSqlError& error) {
  // The engine's own text when there is one, else the driver's.
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.text().trimmed();
  if (text.isEmpty()) text = QStringLiteral("sin detalle del motor de base de datos");
  return oneLine(rt::fromUtf8(text.toStdString()));
}

std::string oneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool pendingBlank = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      pendingBlank = !line.empty();
      continue;
    }
    if (pendingBlank) line += ' ';
    pendingBlank = false;
    line += c;
  }
  return line;
}

}  // namespace payroll::data::detail
