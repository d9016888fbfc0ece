// Payroll databases for tests, on SQLite and on PostgreSQL.
//
//   TestDatabase db;                      // SQLite file with the schema,
//                                         // open on this thread
//   TestDatabase pg(Engine::PostgreSQL);  // a fresh database on the
//                                         // program's shared server
//   db.target()                           // what another thread passes
//                                         // to payroll::data::open()
//
// To run the same tests on both engines, derive the fixture from
// EngineTest and instantiate it with LNSTM_ENGINE_TESTS:
//
//   class LedgerTest : public lnstm::test::EngineTest {};
//   TEST_P(LedgerTest, ReadsRows) { ... }   // database open on this thread
//   LNSTM_ENGINE_TESTS(LedgerTest);
//
// The PostgreSQL cases start one server per test program on first use. If
// it cannot start they fail with the reason; with LNSTM_SKIP_POSTGRES=1 in
// the environment they are skipped instead.
#pragma once

#include <memory>
#include <ostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "payroll_data/libraries/data_library.h"

namespace lnstm::test {

using payroll::data::Engine;

class PostgresServer;

class TestDatabase {
 public:
  // Creates an empty database with the schema and opens it on the calling
  // thread. Throws std::runtime_error when it cannot (for PostgreSQL, with
  // the reason the server did not start).
  explicit TestDatabase(Engine engine = Engine::SQLite);
  // Closes the calling thread's connection; a SQLite file is removed.
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& target() const { return target_; }
  Engine engine() const { return engine_; }

 private:
  Engine engine_;
  std::optional<QTemporaryDir> folder_;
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

// The test program's PostgreSQL server, started on first use. Throws
// std::runtime_error (the same reason every time) when it cannot start.
PostgresServer& sharedPostgresServer();

// LNSTM_SKIP_POSTGRES=1 is set.
bool postgresSkipped();

// Fixture parameterised by engine: SetUp opens a fresh TestDatabase on the
// test's thread (skipping or failing the PostgreSQL case as above).
class EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestDatabase& database() { return *database_; }

 private:
  std::unique_ptr<TestDatabase> database_;
};

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

}  // namespace lnstm::test

namespace payroll::data {
// Names the engine in test failure messages.
void PrintTo(Engine engine, std::ostream* out);
}  // namespace payroll::data

#define LNSTM_ENGINE_TESTS(Fixture)                                                   \
  INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                          \
                           ::testing::Values(::payroll::data::Engine::SQLite,         \
                                             ::payroll::data::Engine::PostgreSQL),    \
                           ::lnstm::test::engineName)
