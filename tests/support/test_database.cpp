// Test databases on every backend (see test_database.h).
#include "tests/support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "payroll/data/connection.h"
#include "runtime/text/codepage.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/odbc_config.h"
#include "tests/support/postgres_server.h"

namespace lnstm::test {

namespace {

// Gives each test a new database on the backend it asks for and connects the calling thread to it.
// A backend is split into its engine, which decides where the database is created, and its path,
// which decides whether the address is the server's own or an ODBC one. TestDatabase creates the
// database, opens it and adds the schema, while freshDatabase() stops at the address. Server
// databases live on servers shared by the whole program and started on first use, so a unique name
// made of the process id and a counter keeps them apart. EngineTest wraps a TestDatabase around
// each parameterised test.
std::string freshDatabaseName() {
  static std::atomic<int> counter{0};
  return "lnstm_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  // Just the exact value 1 counts; an unset variable, 0 or yes all leave the cases running.
  return value && std::string(value) == "1";
}

// One server of a kind per program, started on first use.
template <class Server>
Server& shared() {
  // Each Server type gets its own copy of these statics, so the PostgreSQL and MariaDB servers
  // start independently. The static pointer destroys the server when the program exits normally.
  static std::once_flag once;
  static std::unique_ptr<Server> server;
  static std::string failure;
  std::call_once(once, [] {
    try {
      server = std::make_unique<Server>();
    } catch (const std::exception& e) {
      // The exception is kept inside call_once: if it escaped, the flag would stay unset and the
      // next test would try the slow start again. Later calls throw the stored reason instead.
      failure = e.what();
    }
  });
  if (!server) throw std::runtime_error(failure);
  return *server;
}

constexpr const char* kPostgresDsn = "lnstm-postgresql";

// The data source of the shared PostgreSQL server, by its socket.
void addPostgresDataSource() {
  static std::once_flag once;
  std::call_once(once, [] {
    const PostgresServer& server = sharedPostgresServer();
    // No database is named here, so this one entry serves them all; odbcAddress() adds the
    // database and user to each address.
    addOdbcDataSource(kPostgresDsn, {{"Driver", kPostgresOdbcDriver},
                                     {"Servername", server.socketFolder().string()},
                                     {"Port", std::to_string(server.port())},
                                     {"Username", "postgres"}});
  });
}

std::string odbcAddress(Backend backend, const std::string& name, const std::string& user) {
  switch (backend) {
    case Backend::SQLiteOdbc: return "odbc:Driver={" + std::string(kSqliteOdbcDriver) + "};Database=" + name;
    case Backend::PostgreSQLOdbc:
      // A data source, the database and the user given beside it.
      return "odbc:DSN=" + std::string(kPostgresDsn) + ";Database=" + name + ";Username=" + user;
    case Backend::MariaDBOdbc:
      return "odbc:Driver={" + std::string(kMariaDbOdbcDriver) + "};Socket=" +
             sharedMariaDbServer().socket().string() + ";Database=" + name + ";User=" + user;
    // Backends with Qt's own drivers have no ODBC address and get an empty string; callers check
    // throughOdbc() or the backend first.
    default: break;
  }
  return {};
}

}  // namespace

Engine engineOf(Backend backend) {
  switch (backend) {
    case Backend::SQLite: case Backend::SQLiteOdbc: return Engine::SQLite;
    case Backend::PostgreSQL: case Backend::PostgreSQLOdbc: return Engine::PostgreSQL;
    case Backend::MariaDB: case Backend::MariaDBOdbc: return Engine::MySQL;
  }
  return Engine::None;
}

bool throughOdbc(Backend backend) {
  return backend == Backend::SQLiteOdbc || backend == Backend::PostgreSQLOdbc || backend == Backend::MariaDBOdbc;
}

std::string backendName(Backend backend) {
  switch (backend) {
    case Backend::SQLite: return "SQLite";
    case Backend::PostgreSQL: return "PostgreSQL";
    case Backend::MariaDB: return "MariaDB";
    case Backend::SQLiteOdbc: return "SQLite_ODBC";
    case Backend::PostgreSQLOdbc: return "PostgreSQL_ODBC";
    case Backend::MariaDBOdbc: return "MariaDB_ODBC";
  }
  return "None";
}

bool postgresSkipped() { return isSet("LNSTM_SKIP_POSTGRES"); }
bool mariadbSkipped() { return isSet("LNSTM_SKIP_MARIADB"); }

std::string skipReason(Backend backend) {
  // The test is on the engine, so one variable skips both the direct and the ODBC cases.
  if (engineOf(backend) == Engine::PostgreSQL && postgresSkipped())
    return "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  if (engineOf(backend) == Engine::MySQL && mariadbSkipped()) return "MariaDB cases skipped (LNSTM_SKIP_MARIADB=1)";
  return {};
}

PostgresServer& sharedPostgresServer() { return shared<PostgresServer>(); }
MariaDbServer& sharedMariaDbServer() { return shared<MariaDbServer>(); }

// An engine other than PostgreSQL or MySQL, including SQLServer and None, falls back to SQLite.
TestDatabase::TestDatabase(Engine engine)
    : TestDatabase(engine == Engine::PostgreSQL ? Backend::PostgreSQL
                   : engine == Engine::MySQL    ? Backend::MariaDB
                                                : Backend::SQLite) {}

std::string freshDatabase(Backend backend, const QTemporaryDir& folder) {
  if (throughOdbc(backend)) useTestOdbcConfiguration();
  const std::string name = freshDatabaseName();
  switch (engineOf(backend)) {
    case Engine::PostgreSQL: {
      // The server creates the database for the ODBC path too; its url is then dropped in favour
      // of an address through the data source.
      const std::string url = sharedPostgresServer().createDatabase(name);
      if (!throughOdbc(backend)) return url;
      addPostgresDataSource();
      return odbcAddress(backend, name, "postgres");
    }
    case Engine::MySQL: {
      const std::string url = sharedMariaDbServer().createDatabase(name);
      return throughOdbc(backend) ? odbcAddress(backend, name, "root") : url;
    }
    default: {
      // The unique name lets several databases share the caller's folder, which must outlive their
      // use if it removes itself.
      const std::string path = folder.filePath(QString::fromStdString(name + ".sqlite")).toStdString();
      return throughOdbc(backend) ? odbcAddress(backend, path, "") : path;
    }
  }
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
  if (throughOdbc(backend)) useTestOdbcConfiguration();
  switch (engineOf(backend)) {
    case Engine::PostgreSQL:
      name_ = freshDatabaseName();
      target_ = sharedPostgresServer().createDatabase(name_);
      if (throughOdbc(backend)) {
        addPostgresDataSource();
        target_ = odbcAddress(backend, name_, "postgres");
      }
      break;
    case Engine::MySQL:
      name_ = freshDatabaseName();
      target_ = sharedMariaDbServer().createDatabase(name_);
      if (throughOdbc(backend)) target_ = odbcAddress(backend, name_, "root");
      break;
    default:
      // Filled for SQLite alone; server databases leave folder_ empty and stay on their server
      // until its cluster goes.
      folder_.emplace();
      if (!folder_->isValid()) throw std::runtime_error("cannot create a temporary folder");
      name_ = folder_->filePath(QStringLiteral("payroll.sqlite")).toStdString();
      target_ = throughOdbc(backend) ? odbcAddress(backend, name_, "") : name_;
  }
  // The database must exist and be open before the schema can be created, since createSchema()
  // takes no address and works on the open connection.
  payroll::data::open(target_);
  payroll::data::createSchema();
}

// The body runs before the members are destroyed, so the connection is closed before folder_
// removes the SQLite file. Destroy the object on the thread that created it, as close() acts on
// the calling thread's connection.
TestDatabase::~TestDatabase() { payroll::data::close(); }

std::string addressAs(const TestDatabase& db, const std::string& user) {
  switch (db.backend()) {
    case Backend::PostgreSQL: {
      std::string url = db.target();
      url.replace(url.find("postgres@"), std::string("postgres@").size(), user + "@");
      return url;
    }
    case Backend::MariaDB: return sharedMariaDbServer().url(db.name(), user);
    case Backend::PostgreSQLOdbc: case Backend::MariaDBOdbc: return odbcAddress(db.backend(), db.name(), user);
    // The SQLite backends have no users, so the user is ignored.
    default: return db.target();
  }
}

void require(const payroll::data::Outcome& outcome) {
  if (!outcome.ok()) throw std::runtime_error(rt::toUtf8(outcome.message));
}

void executeSql(const std::string& sql) { payroll::data::detail::execute(QString::fromStdString(sql)); }

void executeOn(const std::string& database, const std::vector<std::string>& sql) {
  payroll::data::open(database);
  try {
    for (const std::string& s : sql) executeSql(s);
  } catch (...) {
    // Closes before passing the error on, so that a refused statement does not leave this thread
    // connected.
    payroll::data::close();
    throw;
  }
  payroll::data::close();
}

void EngineTest::SetUp() {
  // Skipping returns from SetUp with database_ still null. GoogleTest then leaves out the test
  // body, as it does after FAIL below, so database() is not reached; TearDown still runs, and
  // resetting a null pointer does nothing.
  if (const std::string skip = skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
  try {
    database_ = std::make_unique<TestDatabase>(GetParam());
  } catch (const std::exception& e) {
    FAIL() << "cannot create the test database: " << e.what();
  }
}

void EngineTest::TearDown() { database_.reset(); }

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
  switch (info.param) {
    case Engine::SQLite: return "SQLite";
    case Engine::PostgreSQL: return "PostgreSQL";
    case Engine::MySQL: return "MySQL";
    case Engine::SQLServer: return "SQLServer";
    case Engine::None: break;
  }
  return "None";
}

// GoogleTest allows only letters, digits and underscores in these names and needs them unique,
// hence forms such as SQLite_ODBC.
std::string backendParamName(const ::testing::TestParamInfo<Backend>& info) { return backendName(info.param); }

void PrintTo(Backend backend, std::ostream* out) { *out << backendName(backend); }

}  // namespace lnstm::test

// GoogleTest finds PrintTo through the argument's namespace, so this one has to be in Engine's.
// The index 0 is a filler that engineName() does not read.
void payroll::data::PrintTo(Engine engine, std::ostream* out) {
  *out << lnstm::test::engineName(::testing::TestParamInfo<Engine>(engine, 0));
}
