// Payroll databases for tests, on every engine and path the data library
// speaks: SQLite, PostgreSQL and MariaDB through Qt's own drivers, and the
// same three through their ODBC drivers.
//
//   TestDatabase db;                        // SQLite file with the schema,
//                                           // open on this thread
//   TestDatabase pg(Backend::PostgreSQL);   // a fresh database on the
//                                           // program's shared server
//   TestDatabase odbc(Backend::MariaDBOdbc);
//   db.target()                             // what another thread passes
//                                           // to payroll::data::open()
//
// To run the same tests on every backend, derive the fixture from
// EngineTest and instantiate it with LNSTM_ENGINE_TESTS:
//
//   class LedgerTest : public lnstm::test::EngineTest {};
//   TEST_P(LedgerTest, ReadsRows) { ... }   // database open on this thread
//   LNSTM_ENGINE_TESTS(LedgerTest);
//
// The PostgreSQL and MariaDB cases start one server of each per test
// program on first use; the ODBC cases use the program's own ODBC
// configuration (odbc_config.h). If a server cannot start the cases fail
// with the reason; with LNSTM_SKIP_POSTGRES=1 or LNSTM_SKIP_MARIADB=1 in
// the environment that engine's cases (both paths) are skipped instead.
#pragma once

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "payroll/data/data_library.h"

namespace lnstm::test {

using payroll::data::Engine;

class MariaDbServer;
class PostgresServer;

// An engine and the path to it.
enum class Backend { SQLite, PostgreSQL, MariaDB, SQLiteOdbc, PostgreSQLOdbc, MariaDBOdbc };

inline constexpr Backend kAllBackends[] = {Backend::SQLite,     Backend::PostgreSQL,     Backend::MariaDB,
                                           Backend::SQLiteOdbc, Backend::PostgreSQLOdbc, Backend::MariaDBOdbc};

Engine engineOf(Backend backend);
bool throughOdbc(Backend backend);
// "SQLite", "PostgreSQL", "MariaDB", "SQLite_ODBC", "PostgreSQL_ODBC", "MariaDB_ODBC".
std::string backendName(Backend backend);
// Why the backend's cases are skipped; empty when they run.
std::string skipReason(Backend backend);

// A fresh, empty database of a backend (no tables, not opened): what
// payroll::data::open() and the lnstm command take for it. A SQLite file
// goes in `folder`.
std::string freshDatabase(Backend backend, const QTemporaryDir& folder);

class TestDatabase {
 public:
  // Creates an empty database with the schema and opens it on the calling
  // thread. Throws std::runtime_error when it cannot (for a server, with
  // the reason it did not start).
  explicit TestDatabase(Backend backend = Backend::SQLite);
  // The engine through Qt's own driver.
  explicit TestDatabase(Engine engine);
  // Closes the calling thread's connection; a SQLite file is removed.
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& target() const { return target_; }
  Engine engine() const { return engineOf(backend_); }
  Backend backend() const { return backend_; }
  // The database's name on its server (PostgreSQL, MariaDB); a SQLite
  // database's file.
  const std::string& name() const { return name_; }

 private:
  Backend backend_;
  std::optional<QTemporaryDir> folder_;
  std::string name_;
  std::string target_;
};

// Throws std::runtime_error with the outcome's message (in UTF-8) unless
// the call was ok: for fixtures whose data must go in as given.
void require(const payroll::data::Outcome& outcome);
// Writes the file's buffer into its table; throws when it is refused.
inline void insertRecord(payroll::data::File file) { require(payroll::data::insert(file)); }

// Runs a statement (UTF-8 SQL) on this thread's connection, for fixtures
// the data library cannot make (NULLs, extra columns); throws
// std::runtime_error with the data source's message when it is refused.
void executeSql(const std::string& sql);
// Opens the database, runs the statements in order on it and closes it,
// whatever happens: a fixture changing a database a command then reads.
void executeOn(const std::string& database, const std::vector<std::string>& sql);

// The test program's servers, started on first use. Throw
// std::runtime_error (the same reason every time) when they cannot start.
PostgresServer& sharedPostgresServer();
MariaDbServer& sharedMariaDbServer();

// LNSTM_SKIP_POSTGRES=1, LNSTM_SKIP_MARIADB=1 are set.
bool postgresSkipped();
bool mariadbSkipped();

// The address of a database on the shared server of a backend, for a
// user other than the tests' own (the server's superuser): the same
// path, the same database.
std::string addressAs(const TestDatabase& db, const std::string& user);

// Fixture parameterised by backend: SetUp opens a fresh TestDatabase on
// the test's thread (skipping or failing a server's case as above).
class EngineTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDatabase& database() { return *database_; }

 private:
  std::unique_ptr<TestDatabase> database_;
};

std::string engineName(const ::testing::TestParamInfo<Engine>& info);
std::string backendParamName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace lnstm::test

namespace payroll::data {
// Names the engine in test failure messages.
void PrintTo(Engine engine, std::ostream* out);
}  // namespace payroll::data

namespace lnstm::test {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace lnstm::test

#define LNSTM_ENGINE_TESTS(Fixture)                                                             \
  INSTANTIATE_TEST_SUITE_P(Engines, Fixture, ::testing::ValuesIn(::lnstm::test::kAllBackends), \
                           ::lnstm::test::backendParamName)
