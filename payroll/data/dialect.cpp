// The engines' differences (see dialect.h).
#include "payroll/data/dialect.h"

#include <stdexcept>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <mysql.h>

namespace payroll::data::detail {
namespace {

// Marked noreturn so that callers can go on after a failed check without an else: valueOf() reads
// its row knowing that there is one.
[[noreturn]] void sessionRefused(const std::string& why) { throw std::runtime_error(why); }

// The first column of the first row of a query, as text.
QString valueOf(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  // A query that runs but gives no row is refused like one that fails, since a setting that cannot
  // be read cannot be checked. The engine's reason may then be empty after the colon.
  if (!q.exec(sql) || !q.next())
    sessionRefused("no se pudo leer la configuracion de la sesion: " + q.lastError().text().trimmed().toStdString());
  return q.value(0).toString();
}

void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql))
    sessionRefused("no se pudo preparar la sesion: " + q.lastError().text().trimmed().toStdString());
}

void preparePostgres(QSqlDatabase& db, bool odbc, bool readOnly) {
  // A native connection gets these settings from its start options, so they are sent through ODBC
  // alone. The check below runs for both, because it asks the server what really holds.
  if (odbc) {
    run(db, QStringLiteral("SET standard_conforming_strings = on"));
    run(db, QStringLiteral("SET client_min_messages = error"));
    if (readOnly) run(db, QStringLiteral("SET default_transaction_read_only = on"));
  }
  if (valueOf(db, QStringLiteral("SHOW standard_conforming_strings")) != u"on")
    sessionRefused("el servidor no acepta standard_conforming_strings = on");
}

// One statement to a text on a connection of Qt's QMYSQL driver, which
// opens it taking several (CLIENT_MULTI_STATEMENTS).
void oneStatementToAText(QSqlDatabase& db) {
  // The driver hands its connection over as a QVariant holding a MYSQL*. The type name is compared
  // before the cast, because reading another type through that pointer would be undefined
  // behaviour.
  const QVariant handle = db.driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "st_mysql*") != 0)
    sessionRefused("el controlador de MySQL/MariaDB no da su conexion");
  // constData() points at the stored pointer, not at the connection itself, hence the pointer to a
  // pointer and the dereference.
  MYSQL* const mysql = *static_cast<MYSQL* const*>(handle.constData());
  if (mysql_set_server_option(mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0)
    sessionRefused("el servidor no acepta una sola sentencia por texto: " + std::string(mysql_error(mysql)));
}

// When sql_mode is empty, NULLIF makes it NULL and CONCAT_WS skips it, so the new value is the one
// mode without a leading comma. With modes already there, it is appended after them.
void prepareMysql(QSqlDatabase& db, bool odbc, bool readOnly) {
  if (!odbc) oneStatementToAText(db);
  if (readOnly) run(db, QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
  // Added to the modes the server gives the session, the others kept.
  run(db, QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                         "'NO_BACKSLASH_ESCAPES')"));
  // Read back and split at the commas, so the mode is matched as a whole name and not as part of a
  // longer one.
  const QStringList modes = valueOf(db, QStringLiteral("SELECT @@SESSION.sql_mode")).split(u',');
  if (!modes.contains(QStringLiteral("NO_BACKSLASH_ESCAPES")))
    sessionRefused("el servidor no acepta el modo NO_BACKSLASH_ESCAPES");
  // Qt's driver reads and writes UTF-8. Through ODBC the texts are read in
  // the driver's own narrow form (see OdbcForm in odbc_driver.h), which is
  // the session's character set: a connection made to use another (the
  // driver's CHARSET option) would give its texts in that set.
  const QString results = valueOf(db, QStringLiteral("SELECT @@SESSION.character_set_results"));
  // A NULL setting reads as an empty text and is refused too. The two refusals differ because
  // through ODBC the user can mend the connection string or change to the native address.
  if (results.startsWith(u"utf8")) return;
  if (!odbc) sessionRefused("la conexion no usa el juego de caracteres utf8mb4");
  sessionRefused("el controlador ODBC da los textos en el juego de caracteres '" + results.toStdString() +
                 "' y no en utf8mb4: quite CHARSET de la conexion ODBC o use la direccion nativa "
                 "mysql://usuario@servidor:puerto/base");
}

}  // namespace

// Looks for part of the name in lower case, so "Microsoft SQL Server" gives SQLServer, and
// "MariaDB" gives MySQL because the two share one dialect here. An unknown name gives None.
Engine engineOfDbms(const QString& dbmsName) {
  const QString name = dbmsName.toLower();
  if (name.contains(u"sql server")) return Engine::SQLServer;
  if (name.contains(u"postgres")) return Engine::PostgreSQL;
  if (name.contains(u"mysql") || name.contains(u"mariadb")) return Engine::MySQL;
  if (name.contains(u"sqlite")) return Engine::SQLite;
  return Engine::None;
}

std::string engineName(Engine engine) {
  switch (engine) {
    case Engine::SQLite: return "SQLite";
    case Engine::PostgreSQL: return "PostgreSQL";
    case Engine::MySQL: return "MySQL";
    case Engine::SQLServer: return "SQL Server";
    case Engine::None: break;
  }
  return "ninguno";
}

// Native SQLite needs nothing here, and SQL Server is left as it is even when readOnly is asked
// for, so a caller cannot count on this call to stop writes there.
void prepareSession(QSqlDatabase& db, Engine engine, bool odbc, bool readOnly) {
  switch (engine) {
    case Engine::PostgreSQL: preparePostgres(db, odbc, readOnly); break;
    case Engine::MySQL: prepareMysql(db, odbc, readOnly); break;
    case Engine::SQLite:
      if (odbc && readOnly) run(db, QStringLiteral("PRAGMA query_only = ON"));
      break;
    case Engine::SQLServer: case Engine::None: break;
  }
}

bool readsResultsAsTheyStream(Engine engine) { return engine == Engine::SQLite; }

bool runsTextsUnprepared(Engine engine, bool odbc) { return engine == Engine::MySQL && !odbc; }

bool keepsPreparedStatements(Engine engine, bool odbc) { return !(engine == Engine::SQLite && odbc); }

bool datesAsText(Engine engine, bool odbc) { return engine == Engine::SQLite && !odbc; }

// Each form holds exactly one "?", so the parameters of a statement keep their positions whichever
// marker is used.
QString textParameter(Engine engine, bool odbc) {
  if (!odbc) return QStringLiteral("?");
  switch (engine) {
    case Engine::MySQL: return QStringLiteral("TRIM(TRAILING CHAR(0 USING utf8mb4) FROM CONVERT(? USING utf8mb4))");
    // REPLACE removes zero characters anywhere in the value, while the MySQL form trims them at
    // the end. The binary collation makes the zero character compare by its code.
    case Engine::SQLServer: return QStringLiteral("REPLACE(? COLLATE Latin1_General_100_BIN2, NCHAR(0), N'')");
    default: return QStringLiteral("?");
  }
}

bool textsAsUtf8Bytes(Engine engine, bool odbc) { return odbc && engine == Engine::MySQL; }

std::string_view textLiteralPrefix(Engine engine) { return engine == Engine::SQLServer ? "N" : ""; }

// The statements must run in the order given, on a connection with no transaction open.
QStringList readSnapshotStart(Engine engine) {
  switch (engine) {
    // A plain BEGIN in SQLite is deferred: the read lock and the snapshot start at the first read,
    // not here.
    case Engine::SQLite: return {QStringLiteral("BEGIN")};
    case Engine::PostgreSQL:
      return {QStringLiteral("START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")};
    case Engine::MySQL:
      // Without SESSION, this level applies to the next transaction alone, so it has to come right
      // before the START TRANSACTION.
      return {QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
              QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY")};
    case Engine::SQLServer:
      return {QStringLiteral("SET TRANSACTION ISOLATION LEVEL SNAPSHOT"), QStringLiteral("BEGIN TRANSACTION")};
    case Engine::None: break;
  }
  return {};
}

QString readSnapshotEnd(Engine engine) {
  // COMMIT serves to end a snapshot on each engine that has one. None gives an empty text,
  // matching its empty list of start statements.
  return engine == Engine::None ? QString() : QStringLiteral("COMMIT");
}

}  // namespace payroll::data::detail
