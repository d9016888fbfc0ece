// The read-only snapshot of the calling thread's connection (ReadSnapshot
// in data_library.h).
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

#include <cstring>

#include "payroll/data/connection.h"
#include "payroll/data/data_library.h"

namespace payroll::data {

namespace {

// The statements that open a snapshot: SQLite's deferred transaction takes
// its read lock, and with it the database as it stands, at the first read.
const char* beginStatement(Engine engine) {
  return engine == Engine::PostgreSQL ? "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY" : "BEGIN";
}

// PostgreSQL accepts a BEGIN inside a transaction with a warning, and the
// snapshot's COMMIT would then end the caller's transaction: its state is
// asked of the connection itself.
bool insideTransaction() {
  const QSqlDatabase db = detail::database();
  if (engine() != Engine::PostgreSQL || !db.driver()) return false;
  const QVariant handle = db.driver()->handle();
  // The driver names the handle by libpq's struct ("pg_conn*", "PGconn*").
  const char* type = handle.isValid() ? handle.typeName() : nullptr;
  if (!type || (std::strcmp(type, "PGconn*") != 0 && std::strcmp(type, "pg_conn*") != 0)) return false;
  PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
  return connection != nullptr && PQtransactionStatus(connection) != PQTRANS_IDLE;
}

bool exec(const char* sql) {
  QSqlQuery q(detail::database());
  return q.exec(QString::fromLatin1(sql));
}

}  // namespace

namespace detail {

void leaveSnapshotAfterFailure() {
  Session& s = session();
  if (!s.snapshotOpen || s.engine != Engine::PostgreSQL) return;
  s.snapshotOpen = false;
  if (isOpen()) exec("ROLLBACK");  // a lost connection has no transaction left
}

}  // namespace detail

bool ReadSnapshot::begin() {
  detail::Session& s = detail::session();
  // Only where an open transaction can be told and a read-only snapshot
  // asked for in one statement (SQLite, PostgreSQL): elsewhere (MySQL's
  // BEGIN would commit a caller's transaction, SQL Server takes a snapshot
  // only where the database allows it) the reads go on without one.
  // Through the engines' own drivers only: through ODBC a PostgreSQL
  // connection cannot be asked whether a transaction is open.
  const QString driver = detail::database().driverName();
  if (driver != QLatin1String("QSQLITE") && driver != QLatin1String("QPSQL")) return false;
  if (active_ || s.snapshotOpen || !isOpen() || insideTransaction()) return false;
  // Refused when a transaction is already open: its reads are the caller's.
  active_ = s.snapshotOpen = exec(beginStatement(engine()));
  return active_;
}

void ReadSnapshot::end() {
  if (!active_) return;
  active_ = false;
  detail::Session& s = detail::session();
  if (!s.snapshotOpen) return;  // already left after a failure
  s.snapshotOpen = false;
  // The open results go first: SQLite ends a transaction only when no
  // statement is still reading.
  for (detail::PreparedQuery& r : s.results) r.query.finish();
  // A COMMIT that fails on a connection the server has ended leaves
  // nothing to roll back (and the driver would complain of it).
  if (isOpen() && !exec("COMMIT") && isOpen()) exec("ROLLBACK");
}

}  // namespace payroll::data
