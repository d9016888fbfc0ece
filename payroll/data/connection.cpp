// Opening and closing this thread's connection on each engine and path;
// the per-thread session; the noticing of a connection that has gone.
#include "payroll/data/connection.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <sqlite3.h>

#include <QSqlError>
#include <QStringList>

#include "payroll/data/addresses.h"
#include "payroll/data/dialect.h"
#include "payroll/data/driver_messages.h"
#include "payroll/data/mysql_password.h"
#include "payroll/data/odbc_driver.h"
#include "payroll/data/outcomes.h"

namespace payroll::data {
namespace detail {

Session::~Session() { disconnect(); }

void Session::releaseQueries() {
  fetches.clear();
  inserts.clear();
  for (PreparedQuery& r : results) r.reset();
}

void Session::disconnect() {
  releaseQueries();
  snapshotOpen = false;
  if (connectionName.isEmpty()) return;
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connectionName);
  connectionName.clear();
  engine = Engine::None;
  odbc = false;
}

void Session::dropLostConnection() {
  // In place: callers may hold references to the prepared queries.
  for (auto& [key, pq] : fetches) pq.reset();
  for (auto& [file, pq] : inserts) pq.reset();
  for (PreparedQuery& r : results) r.reset();
  QSqlDatabase db = QSqlDatabase::database(connectionName, false);
  if (db.isValid()) db.close();
}

Session& session() {
  thread_local Session s;
  return s;
}

QSqlDatabase database() {
  const Session& s = session();
  if (s.connectionName.isEmpty()) return {};
  return QSqlDatabase::database(s.connectionName, false);
}

bool connectionGone(const QSqlError& error) {
  Session& s = session();
  if (s.connectionName.isEmpty()) return false;
  QSqlDatabase db = database();
  if (!db.isValid() || !db.isOpen()) return true;  // Qt's PostgreSQL driver closes it itself
  bool gone = errorKind(error, s.engine, s.odbc) == ErrorKind::ConnectionLost;
  if (!gone && s.odbc) gone = odbcConnectionDead(db);
  if (gone) s.dropLostConnection();
  return gone;
}

void execute(const QString& sql) {
  QSqlQuery q(database());
  if (!q.exec(sql))
    throw std::runtime_error("Sentencia rechazada por la base de datos: " +
                             q.lastError().text().toStdString());
}

Transaction::Transaction() {
  QSqlDatabase db = database();
  if (!db.transaction())
    throw std::runtime_error("No se pudo iniciar la transaccion: " +
                             db.lastError().text().toStdString());
  open_ = true;
}

Transaction::~Transaction() {
  if (open_) database().rollback();
}

void Transaction::commit() {
  QSqlDatabase db = database();
  if (!db.commit())
    throw std::runtime_error("No se pudo confirmar la transaccion: " +
                             db.lastError().text().toStdString());
  open_ = false;
}

}  // namespace detail

namespace {

using detail::session;

QString connectionNameOfThisThread() {
  // The session's address is unique among live threads; a thread's
  // connection is removed before its session's storage can be reused.
  return QStringLiteral("payroll-data-%1").arg(reinterpret_cast<quintptr>(&session()), 0, 16);
}

[[noreturn]] void failToOpen(const std::string& what, const std::string& detail) {
  std::string message = "No se puede abrir la base de datos " + what;
  if (!detail.empty()) message += ": " + detail;
  throw std::runtime_error(message);
}

[[noreturn]] void failToOpen(const std::string& what, const QSqlError& error) {
  failToOpen(what, error.text().trimmed().toStdString());
}

QSqlDatabase addConnection(const char* driver, const QString& name, const std::string& what) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(driver), name);
  if (!db.isValid()) failToOpen(what, "falta el controlador " + std::string(driver) + " de Qt SQL");
  return db;
}

// An open connection and what it speaks to.
struct Connected {
  Engine engine = Engine::None;
  bool odbc = false;
};

// What the engine's session must hold, set and checked; a refusal names
// the database.
Connected prepared(QSqlDatabase& db, Engine engine, bool odbc, bool readOnly, const std::string& what) {
  try {
    detail::prepareSession(db, engine, odbc, readOnly);
  } catch (const std::runtime_error& e) {
    failToOpen(what, e.what());
  }
  return {engine, odbc};
}

// SQLite counts the memory it takes under one lock of the whole process,
// at every allocation: connections on several threads (lnstm print-all)
// then wait for each other on every row. The count is of no use here, so
// it is switched off, which SQLite allows only before it starts; once it
// has started (another part of the process opened a database first) the
// count stays and only the speed suffers.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// A read-only SQLite connection refuses every write, and a missing file
// instead of creating one.
Connected connectSqlite(const std::string& path, const QString& name, bool readOnly) {
  configureSqliteOnce();
  QSqlDatabase db = addConnection("QSQLITE", name, path);
  db.setDatabaseName(QString::fromStdString(path));
  db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open()) failToOpen(path, db.lastError());
  // SQLite opens lazily: read the schema now so that a file that is not a
  // database is reported here and not at the first fetch.
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
    if (detail::sqliteFileDamaged(probe.lastError()))
      throw DataFailure("No se puede abrir la base de datos " + path +
                        ": el archivo está dañado o no es una base de datos SQLite (" +
                        probe.lastError().text().trimmed().toStdString() + ")");
    failToOpen(path, probe.lastError());
  }
  return prepared(db, Engine::SQLite, false, false, path);
}

Connected connectPostgres(const std::string& url, const QString& name, bool readOnly) {
  const detail::PostgresAddress a = detail::parsePostgres(url);
  const std::string what = describe(a);
  QSqlDatabase db = addConnection("QPSQL", name, what);
  db.setDatabaseName(a.database);
  if (!a.user.isEmpty()) db.setUserName(a.user);
  if (!a.host.isEmpty()) db.setHostName(a.host);
  if (a.port > 0) db.setPort(a.port);
  // The literals of FNSQLFMT are standard strings (a backslash is a plain
  // character) whatever the server's or the database's default. The
  // setting is part of the connection's start, not a SET after it: the
  // driver decides when it opens whether it must escape backslashes in
  // the values it sends. The server's notices and warnings (of the schema
  // statements, and the one it sends as it shuts down under a running
  // statement) stay off the terminal: errors come with the statements'
  // results. A read-only connection's transactions are read-only from its
  // start.
  QString options = QStringLiteral("-c standard_conforming_strings=on -c client_min_messages=error");
  if (readOnly) options += QStringLiteral(" -c default_transaction_read_only=on");
  db.setConnectOptions(QStringLiteral("options='%1'").arg(options));
  if (!db.open()) failToOpen(what, db.lastError());
  return prepared(db, Engine::PostgreSQL, false, false, what);
}

Connected connectMysql(const std::string& url, const QString& name, bool readOnly) {
  const detail::MysqlAddress a = detail::parseMysql(url);
  const std::string what = describe(a);
  QSqlDatabase db = addConnection("QMYSQL", name, what);
  db.setDatabaseName(a.database);
  if (!a.user.isEmpty()) db.setUserName(a.user);
  if (!a.host.isEmpty()) db.setHostName(a.host);
  if (a.port > 0) db.setPort(a.port);
  if (!a.socket.isEmpty()) db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + a.socket);
  if (const std::optional<QString> password = detail::mysqlPassword()) db.setPassword(*password);
  const bool opened = db.open();
  db.setPassword(QString());  // kept no longer than the opening needs it
  if (!opened) failToOpen(what, db.lastError());
  return prepared(db, Engine::MySQL, false, readOnly, what);
}

QString serialisedAttribute(const detail::OdbcAttribute& a) {
  QString value = a.value;
  if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value != value.trimmed())
    value = u'{' + value.replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
  return a.key + u'=' + value;
}

// The name Qt's QODBC driver takes for the connection string: the string
// itself when it names a driver or a server; else the driver puts "DSN="
// (or "FILEDSN=" when the text holds ".dsn") before what it is given, so
// it is given the data source's name first and the other attributes after.
QString qodbcDatabaseName(const detail::OdbcAddress& a) {
  const QString& text = a.connectionString;
  const bool hasDsnFile = text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive);
  const bool verbatim = text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
                        text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
  const char* const nameKey = hasDsnFile ? "FILEDSN" : "DSN";
  if (verbatim && !hasDsnFile) return text;
  const detail::OdbcAttribute* name = nullptr;
  QStringList rest;
  for (const detail::OdbcAttribute& attribute : a.attributes) {
    if (!name && attribute.key.compare(QLatin1String(nameKey), Qt::CaseInsensitive) == 0)
      name = &attribute;
    else
      rest << serialisedAttribute(attribute);
  }
  if (!name)
    throw std::runtime_error(hasDsnFile ? "Direccion de base de datos no valida: una cadena ODBC con '.dsn' debe "
                                          "nombrar el archivo con FILEDSN="
                                        : "Direccion de base de datos no valida: la cadena ODBC debe nombrar un "
                                          "DSN o un controlador");
  QString nameValue = serialisedAttribute(*name);
  nameValue.remove(0, name->key.size() + 1);
  rest.prepend(nameValue);
  return rest.join(u';');
}

// The dialect follows the engine the driver reports.
Connected connectOdbc(const std::string& target, const QString& name, bool readOnly) {
  const detail::OdbcAddress a = detail::parseOdbc(target);
  const std::string what = describe(a);
  const QString databaseName = qodbcDatabaseName(a);
  QSqlDatabase db = addConnection("QODBC", name, what);
  db.setDatabaseName(databaseName);
  if (!db.open()) failToOpen(what, db.lastError());
  const std::optional<detail::DbmsName> dbms = detail::dbmsOf(db);
  if (!dbms) failToOpen(what, "el controlador ODBC no dice a que motor de base de datos conecta");
  const Engine engine = detail::engineOfDbms(dbms->name);
  if (engine == Engine::None)
    failToOpen(what, "el motor " + dbms->name.toStdString() +
                         " no es uno de los admitidos (SQL Server, PostgreSQL, MySQL, MariaDB, SQLite)");
  return prepared(db, engine, true, readOnly, what);
}

Connected connect(const std::string& target, const QString& name, bool readOnly) {
  if (target.empty()) throw std::runtime_error("No se indico la base de datos");
  detail::dropDriverWarnings();
  switch (detail::kindOf(target)) {
    case detail::AddressKind::PostgreSQL: return connectPostgres(target, name, readOnly);
    case detail::AddressKind::MySQL: return connectMysql(target, name, readOnly);
    case detail::AddressKind::Odbc: return connectOdbc(target, name, readOnly);
    case detail::AddressKind::SQLiteFile: break;
  }
  return connectSqlite(target, name, readOnly);
}

}  // namespace

void open(const std::string& target) {
  close();
  if (target.empty()) throw std::runtime_error("No se indico la base de datos");
  detail::Session& s = session();
  Connected connected;
  try {
    s.connectionName = connectionNameOfThisThread();
    connected = connect(target, s.connectionName, /*readOnly=*/false);
  } catch (...) {
    // Here, with the opening's handles gone, the connection can be removed.
    s.disconnect();
    throw;
  }
  s.engine = connected.engine;
  s.odbc = connected.odbc;
}

namespace detail {

SeparateConnection::SeparateConnection(const std::string& target, const QString& name, bool readOnly)
    : name_(name) {
  try {
    const Connected connected = connect(target, name_, readOnly);
    engine_ = connected.engine;
    odbc_ = connected.odbc;
  } catch (...) {
    QSqlDatabase::removeDatabase(name_);
    throw;
  }
}

SeparateConnection::~SeparateConnection() {
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase SeparateConnection::database() const { return QSqlDatabase::database(name_, false); }

}  // namespace detail

bool isServerAddress(const std::string& target) {
  return detail::kindOf(target) != detail::AddressKind::SQLiteFile;
}

void close() { session().disconnect(); }

bool isOpen() {
  const QSqlDatabase db = detail::database();
  return db.isValid() && db.isOpen();
}

Engine engine() { return session().engine; }

bool throughOdbc() { return session().odbc; }

}  // namespace payroll::data
