// This thread's connection to the payroll database and its data state.
//
// Owns the per-thread session: the Qt SQL connection (one per thread,
// under a name of its own), the engine it talks to and whether through
// ODBC, the noticing of a connection that has gone, the prepared queries
// kept for the keyed fetches and writes, and the SQL result of each file. The session is a thread_local
// RAII holder: when the thread ends, its queries are released and its
// connection removed.
//
// Internal to the data library; the demo data and the test helpers use it
// for what the statement never needs (transactions, plain statements), and
// the desk for a connection of its own beside the statement's.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"

namespace payroll::data::detail {

// A text a column of each row of a result must hold (RowKeys in
// data_library.h, in the form the library compares it).
struct ExactText {
  const Field* field;
  QString text;              // the text the column must equal, as UTF-8 comes
  bool anyBindable = false;  // instead: any text a keyed fetch of it could bind
  std::string utf8;          // `text` as UTF-8 bytes
};

// A prepared query with the fields its result columns fall on (by column
// position; nullptr for a column the record does not have), mapped after
// each execution; columnsFailure says which field of the record no column
// names, when one is missing; `exact` what its rows must hold, the others
// passed over.
struct PreparedQuery {
  QSqlQuery query;
  QString text;
  std::vector<const Field*> columns;
  std::string columnsFailure;
  std::vector<ExactText> exact;
  // On SQLite, just after the query ran: Qt's driver has stepped its
  // statement to the first row (if there is one), which is read next.
  bool standsOnFirstRow = false;
  // Run as its text, unprepared (runsTextsUnprepared in dialect.h): the
  // rows are read from the result Qt's driver stored, `rowsRead` of them
  // so far, each column by the type Qt's driver gives it (QMetaType ids).
  bool unprepared = false;
  int rowsRead = 0;
  std::vector<int> columnTypes;

  void reset() { *this = PreparedQuery(); }
};

struct Session {
  QString connectionName;
  Engine engine = Engine::None;
  bool odbc = false;
  std::map<Key, PreparedQuery> fetches;
  std::map<File, PreparedQuery> inserts;
  std::array<PreparedQuery, 10> results;  // by File: the file's SQL result
  bool snapshotOpen = false;               // a ReadSnapshot's transaction is open

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  void releaseQueries();
  void disconnect();
  // The connection has gone: every query is released and the connection
  // closed, its name kept, so that each later call reports the loss.
  void dropLostConnection();
};

// The calling thread's session.
Session& session();

// After a statement failed: on PostgreSQL the open snapshot's transaction
// refuses every further statement (and the driver's release of the failed
// one), so it is rolled back at once and the reads go on outside it.
void leaveSnapshotAfterFailure();

// The calling thread's connection; invalid when none is open.
QSqlDatabase database();

// Whether a failure means that the connection has gone (the server ended
// it, or it broke); the session then drops it (see dropLostConnection).
bool connectionGone(const QSqlError& error);

// Runs a statement that returns no rows; throws std::runtime_error with
// the data source's message when it is refused.
void execute(const QString& sql);

// A connection of its own to a database, outside every thread's session,
// under a name the caller makes unique: for readers beside the statement
// (the desk's lists) that must not disturb the thread's data state. The
// target and the password are taken as open() takes them. Read-only, the
// engine refuses every write (a SQLite file is opened read-only, so a
// missing one is refused instead of created; a PostgreSQL session's
// transactions are read-only; see prepareSession in dialect.h for the
// others). Throws std::runtime_error as open() does.
// Used on the thread that made it; removed when destroyed (its queries
// must be gone by then).
class SeparateConnection {
 public:
  SeparateConnection(const std::string& target, const QString& name, bool readOnly);
  ~SeparateConnection();
  SeparateConnection(const SeparateConnection&) = delete;
  SeparateConnection& operator=(const SeparateConnection&) = delete;

  QSqlDatabase database() const;
  Engine engine() const { return engine_; }
  bool throughOdbc() const { return odbc_; }

 private:
  QString name_;
  Engine engine_ = Engine::None;
  bool odbc_ = false;
};

// A transaction on this thread's connection, rolled back unless
// committed.
class Transaction {
 public:
  Transaction();
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  bool open_ = false;
};

}  // namespace payroll::data::detail
