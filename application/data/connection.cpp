// Opening and closing this thread's connection on each engine and path;
// the per-thread session; the noticing of a connection that has gone.
#include "application/data/connection.h"

#include <optional>
#include <stdexcept>

#include <QSqlError>
#include <QStringList>

#include "application/data/addresses.h"
#include "application/data/dialect.h"
#include "application/data/mysql_password.h"
#include "application/data/odbc_driver.h"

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

namespace {

// The client library's numbers for a connection that has gone: the server
// went away (2006), the connection was lost (2013, 2055), the server
// killed it (1927) or ended it for being idle too long (4031).
bool mysqlConnectionGone(const QSqlError& error) {
  static const QStringList gone = {QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                   QStringLiteral("1927"), QStringLiteral("4031")};
  return gone.contains(error.nativeErrorCode().trimmed());
}

}  // namespace

bool connectionGone(const QSqlError& error) {
  Session& s = session();
  if (s.connectionName.isEmpty()) return false;
  QSqlDatabase db = database();
  if (!db.isValid() || !db.isOpen()) return true;  // Qt's PostgreSQL driver closes it itself
  bool gone = false;
  if (s.odbc)
    gone = odbcConnectionDead(db);
  else if (s.engine == Engine::MySQL)
    gone = mysqlConnectionGone(error);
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

QSqlDatabase addConnection(const char* driver, const std::string& what) {
  detail::Session& s = session();
  s.connectionName = connectionNameOfThisThread();
  QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(driver), s.connectionName);
  if (!db.isValid()) failToOpen(what, "falta el controlador " + std::string(driver) + " de Qt SQL");
  return db;
}

// What the engine's session must hold, set and checked; a refusal names
// the database.
void prepareSession(QSqlDatabase& db, Engine engine, bool odbc, const std::string& what) {
  try {
    detail::prepareSession(db, engine, odbc);
  } catch (const std::runtime_error& e) {
    failToOpen(what, e.what());
  }
  detail::Session& s = session();
  s.engine = engine;
  s.odbc = odbc;
}

void openSqlite(const std::string& path) {
  QSqlDatabase db = addConnection("QSQLITE", path);
  db.setDatabaseName(QString::fromStdString(path));
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open()) failToOpen(path, db.lastError());
  // SQLite opens lazily: read the schema now so that a file that is not a
  // database is reported here and not at the first fetch.
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) failToOpen(path, probe.lastError());
  prepareSession(db, Engine::SQLite, false, path);
}

void openPostgres(const std::string& url) {
  const detail::PostgresAddress a = detail::parsePostgres(url);
  const std::string what = describe(a);
  QSqlDatabase db = addConnection("QPSQL", what);
  db.setDatabaseName(a.database);
  if (!a.user.isEmpty()) db.setUserName(a.user);
  if (!a.host.isEmpty()) db.setHostName(a.host);
  if (a.port > 0) db.setPort(a.port);
  // The literals of FNSQLFMT are standard strings (a backslash is a plain
  // character) whatever the server's or the database's default. The
  // setting is part of the connection's start, not a SET after it: the
  // driver decides when it opens whether it must escape backslashes in
  // the values it sends. Notices of the schema statements stay off the
  // terminal.
  db.setConnectOptions(
      QStringLiteral("options='-c standard_conforming_strings=on -c client_min_messages=warning'"));
  if (!db.open()) failToOpen(what, db.lastError());
  prepareSession(db, Engine::PostgreSQL, false, what);
}

void openMysql(const std::string& url) {
  const detail::MysqlAddress a = detail::parseMysql(url);
  const std::string what = describe(a);
  QSqlDatabase db = addConnection("QMYSQL", what);
  db.setDatabaseName(a.database);
  if (!a.user.isEmpty()) db.setUserName(a.user);
  if (!a.host.isEmpty()) db.setHostName(a.host);
  if (a.port > 0) db.setPort(a.port);
  if (!a.socket.isEmpty()) db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + a.socket);
  if (const std::optional<QString> password = detail::mysqlPassword()) db.setPassword(*password);
  const bool opened = db.open();
  db.setPassword(QString());  // kept no longer than the opening needs it
  if (!opened) failToOpen(what, db.lastError());
  prepareSession(db, Engine::MySQL, false, what);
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
void openOdbc(const std::string& target) {
  const detail::OdbcAddress a = detail::parseOdbc(target);
  const std::string what = describe(a);
  const QString databaseName = qodbcDatabaseName(a);
  QSqlDatabase db = addConnection("QODBC", what);
  db.setDatabaseName(databaseName);
  if (!db.open()) failToOpen(what, db.lastError());
  const std::optional<detail::DbmsName> dbms = detail::dbmsOf(db);
  if (!dbms) failToOpen(what, "el controlador ODBC no dice a que motor de base de datos conecta");
  const Engine engine = detail::engineOfDbms(dbms->name);
  if (engine == Engine::None)
    failToOpen(what, "el motor " + dbms->name.toStdString() +
                         " no es uno de los admitidos (SQL Server, PostgreSQL, MySQL, MariaDB, SQLite)");
  prepareSession(db, engine, true, what);
}

}  // namespace

void open(const std::string& target) {
  close();
  if (target.empty()) throw std::runtime_error("No se indico la base de datos");
  try {
    switch (detail::kindOf(target)) {
      case detail::AddressKind::PostgreSQL: openPostgres(target); break;
      case detail::AddressKind::MySQL: openMysql(target); break;
      case detail::AddressKind::Odbc: openOdbc(target); break;
      case detail::AddressKind::SQLiteFile: openSqlite(target); break;
    }
  } catch (...) {
    // Here, with the opening's handles gone, the connection can be removed.
    session().disconnect();
    throw;
  }
}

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
