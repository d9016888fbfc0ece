// Test databases on SQLite and PostgreSQL (see test_database.h).
#include "tests/support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "application/data/connection.h"
#include "runtime/text/codepage.h"
#include "tests/support/postgres_server.h"

namespace lnstm::test {

namespace {

std::string freshDatabaseName() {
  static std::atomic<int> counter{0};
  return "lnstm_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

bool postgresSkipped() {
  const char* skip = std::getenv("LNSTM_SKIP_POSTGRES");
  return skip && std::string(skip) == "1";
}

PostgresServer& sharedPostgresServer() {
  static std::once_flag once;
  static std::unique_ptr<PostgresServer> server;
  static std::string failure;
  std::call_once(once, [] {
    try {
      server = std::make_unique<PostgresServer>();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!server) throw std::runtime_error(failure);
  return *server;
}

TestDatabase::TestDatabase(Engine engine) : engine_(engine) {
  if (engine == Engine::PostgreSQL) {
    target_ = sharedPostgresServer().createDatabase(freshDatabaseName());
  } else {
    folder_.emplace();
    if (!folder_->isValid()) throw std::runtime_error("cannot create a temporary folder");
    target_ = folder_->filePath(QStringLiteral("payroll.sqlite")).toStdString();
  }
  payroll::data::open(target_);
  payroll::data::createSchema();
}

TestDatabase::~TestDatabase() { payroll::data::close(); }

void require(const payroll::data::Outcome& outcome) {
  if (!outcome.ok()) throw std::runtime_error(rt::toUtf8(outcome.message));
}

void executeSql(const std::string& sql) { payroll::data::detail::execute(QString::fromStdString(sql)); }

void EngineTest::SetUp() {
  if (GetParam() == Engine::PostgreSQL && postgresSkipped())
    GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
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
    case Engine::None: break;
  }
  return "None";
}

}  // namespace lnstm::test

void payroll::data::PrintTo(Engine engine, std::ostream* out) {
  *out << lnstm::test::engineName(::testing::TestParamInfo<Engine>(engine, 0));
}
