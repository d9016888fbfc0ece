// Opening and closing this thread's connection; the per-thread session.
#include "application/data/connection.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace payroll::data {
namespace detail {

Session::~Session() { disconnect(); }

namespace {

// Releasing the prepared statements of a connection the server has ended
// makes Qt's PostgreSQL driver warn, once per statement, that it could not
// free them. The loss has been reported to the user already, in one line;
// a dozen lines of the driver's after it would bury that line for a script
// reading standard error. So while this thread releases the statements of
// a lost connection, exactly those warnings are dropped; every other
// message passes on to the handler there was before.
thread_local bool releasingLostStatements = false;
QtMessageHandler handlerBefore = nullptr;

void dropWarningsOfLostStatements(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (releasingLostStatements && type == QtWarningMsg && message.startsWith(u"Unable to free statement"))
    return;
  if (handlerBefore)
    handlerBefore(type, context, message);
  else
    qt_message_output(type, context, message);
}

class LostStatementsRelease {
 public:
  LostStatementsRelease() {
    static std::once_flag installed;
    std::call_once(installed, [] { handlerBefore = qInstallMessageHandler(&dropWarningsOfLostStatements); });
    releasingLostStatements = true;
  }
  ~LostStatementsRelease() { releasingLostStatements = false; }
  LostStatementsRelease(const LostStatementsRelease&) = delete;
  LostStatementsRelease& operator=(const LostStatementsRelease&) = delete;
};

}  // namespace

void Session::releaseQueries() {
  std::optional<LostStatementsRelease> quiet;
  if (!connectionName.isEmpty() && !isOpen()) quiet.emplace();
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

struct PostgresTarget {
  QString user;
  QString host;  // a host name or a socket directory; empty: libpq's default
  int port = -1;
  QString database;
};

constexpr const char* kNoPasswordInAddress =
    "la direccion no debe llevar contrasena; use PGPASSWORD o ~/.pgpass";

[[noreturn]] void refuse(const std::string& why) {
  throw std::runtime_error("Direccion de base de datos no valida: " + why);
}


// postgresql://user@host:port/dbname, or with ?host=/socket/dir&port=N.
// A password is never taken from the address: libpq finds it in
// PGPASSWORD or ~/.pgpass.
PostgresTarget parsePostgresUrl(const std::string& target) {
  const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
  if (!url.isValid()) refuse("la direccion PostgreSQL esta mal formada");
  // A ':' in the user-info, even percent-encoded into the user name, may
  // be a password: none of it is shown.
  if (url.userInfo(QUrl::FullyEncoded).contains(u':') || !url.password().isEmpty() ||
      url.userName(QUrl::FullyDecoded).contains(u':'))
    refuse(kNoPasswordInAddress);

  PostgresTarget t;
  t.user = url.userName(QUrl::FullyDecoded);
  t.host = url.host(QUrl::FullyDecoded);
  t.port = url.port(-1);
  t.database = url.path(QUrl::FullyDecoded);
  if (t.database.startsWith(u'/')) t.database.remove(0, 1);
  if (t.database.isEmpty() || t.database.contains(u'/'))
    refuse("falta el nombre de la base de datos (postgresql://usuario@servidor:puerto/base)");

  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (name == u"host") {
      t.host = value;
    } else if (name == u"port") {
      bool ok = false;
      t.port = value.toInt(&ok);
      if (!ok || t.port <= 0 || t.port > 65535) refuse("el puerto no es un numero valido");
    } else if (name == u"password") {
      refuse(kNoPasswordInAddress);
    } else {
      refuse("parametro no admitido: " + name.toStdString());
    }
  }
  return t;
}

// The address as it may be shown: user, host, port and database only.
std::string describe(const PostgresTarget& t) {
  std::string s = "postgresql://" + t.user.toStdString() + "@" + t.host.toStdString();
  if (t.port > 0) s += ":" + std::to_string(t.port);
  return s + "/" + t.database.toStdString();
}

QString connectionNameOfThisThread() {
  // The session's address is unique among live threads; a thread's
  // connection is removed before its session's storage can be reused.
  return QStringLiteral("payroll-data-%1").arg(reinterpret_cast<quintptr>(&session()), 0, 16);
}

[[noreturn]] void failToOpen(const std::string& what, const QSqlError& error) {
  std::string message = "No se puede abrir la base de datos " + what;
  const std::string detail = error.text().trimmed().toStdString();
  if (!detail.empty()) message += ": " + detail;
  throw std::runtime_error(message);
}

// A read-only SQLite connection refuses every write, and a missing file
// instead of creating one.
QSqlDatabase connectSqlite(const std::string& path, const QString& name, bool readOnly) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  if (!db.isValid()) failToOpen(path, db.lastError());
  db.setDatabaseName(QString::fromStdString(path));
  db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open()) failToOpen(path, db.lastError());
  // SQLite opens lazily: read the schema now so that a file that is not a
  // database is reported here and not at the first fetch.
  QSqlQuery probe(db);
  if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) failToOpen(path, probe.lastError());
  return db;
}

QSqlDatabase connectPostgres(const std::string& url, const QString& name, bool readOnly) {
  const PostgresTarget t = parsePostgresUrl(url);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  if (!db.isValid()) failToOpen(describe(t), db.lastError());
  db.setDatabaseName(t.database);
  if (!t.user.isEmpty()) db.setUserName(t.user);
  if (!t.host.isEmpty()) db.setHostName(t.host);
  if (t.port > 0) db.setPort(t.port);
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
  if (!db.open()) failToOpen(describe(t), db.lastError());
  QSqlQuery check(db);
  if (!check.exec(QStringLiteral("SHOW standard_conforming_strings")) || !check.next())
    failToOpen(describe(t), check.lastError());
  if (check.value(0).toString() != u"on")
    throw std::runtime_error("No se puede abrir la base de datos " + describe(t) +
                             ": el servidor no acepta standard_conforming_strings = on");
  return db;
}

QSqlDatabase connect(const std::string& target, const QString& name, bool readOnly) {
  if (target.empty()) throw std::runtime_error("No se indico la base de datos");
  return isServerAddress(target) ? connectPostgres(target, name, readOnly) : connectSqlite(target, name, readOnly);
}

}  // namespace

void open(const std::string& target) {
  close();
  if (target.empty()) throw std::runtime_error("No se indico la base de datos");
  detail::Session& s = session();
  try {
    s.connectionName = connectionNameOfThisThread();
    connect(target, s.connectionName, /*readOnly=*/false);
  } catch (...) {
    // Here, with the opening's handles gone, the connection can be removed.
    s.disconnect();
    throw;
  }
  s.engine = isServerAddress(target) ? Engine::PostgreSQL : Engine::SQLite;
}

namespace detail {

SeparateConnection::SeparateConnection(const std::string& target, const QString& name, bool readOnly)
    : name_(name) {
  try {
    connect(target, name_, readOnly);
  } catch (...) {
    QSqlDatabase::removeDatabase(name_);
    throw;
  }
  engine_ = isServerAddress(target) ? Engine::PostgreSQL : Engine::SQLite;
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
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

void close() { session().disconnect(); }

bool isOpen() {
  const QSqlDatabase db = detail::database();
  return db.isValid() && db.isOpen();
}

Engine engine() { return session().engine; }

}  // namespace payroll::data
