// A database lost while the statement reads its ledger, under the lnstm
// command: the server stopped, or the statement's session ended by the
// server (pg_terminate_backend, MariaDB's KILL), on PostgreSQL and MariaDB,
// through their own drivers and through ODBC, under both answers to a
// refused statement. A lost connection is a data
// failure whatever --on-sql-error says: exit 5, one line saying so, and the
// earlier good output byte for byte. A SQLite file whose ledger is found
// damaged by the ledger query is the same failure, and so is a SQLite file
// that is damaged when it is opened.
//
// The ledger is made slow for the moment to be hit: LIB becomes a view of
// its rows that sleeps once on the server before it gives any, so that the
// test steps in while the server holds the ledger query, seen sleeping in
// the server's own list of sessions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "payroll/data/connection.h"
#include "payroll/data/data_library.h"
#include "tests/faults/child_run.h"
#include "tests/faults/output_files.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/odbc_config.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_database.h"

namespace {

using namespace lnstm::faults;
using payroll::data::Engine;

const std::string kEmployee = "1001";
const std::string kLoan = "P-2021-001";

std::vector<std::string> printArgs(const std::string& db, const fs::path& base, const std::string& onSqlError) {
  return {"print", "--db", db, "--employee", kEmployee, "--loan", kLoan, "--batch", "--company", "Prueba S.A.",
          "--user", "prueba", "--dest", "MetaFile", "--out", base.string(), "--on-sql-error", onSqlError};
}

void initDemo(ChildRun& child, const std::string& target) {
  const Outcome r = child.run({"init-demo", target});
  if (!r.exited || r.status != 0) throw std::runtime_error("lnstm init-demo failed: " + r.describe());
}

// A connection of the test's own beside the statement's, to watch the
// server and end sessions on it.
class Watcher {
 public:
  explicit Watcher(const std::string& target)
      : connection_(target, QStringLiteral("lost-connection-watcher"), /*readOnly=*/false) {}

  void execute(const std::string& sql) {
    QSqlQuery q(connection_.database());
    if (!q.exec(QString::fromStdString(sql)))
      throw std::runtime_error("refused: " + sql + ": " + q.lastError().text().toStdString());
  }
  // The first column of the first row; nullopt when there is none.
  std::optional<long long> number(const std::string& sql) {
    QSqlQuery q(connection_.database());
    if (!q.exec(QString::fromStdString(sql)) || !q.next()) return std::nullopt;
    return q.value(0).toLongLong();
  }

 private:
  payroll::data::detail::SeparateConnection connection_;
};

enum class Loss { ServerStopped, SessionEnded };

struct LossCase {
  Engine engine;
  bool odbc;
  Loss loss;
  std::string onSqlError;
};

std::string caseName(const LossCase& c) {
  return std::string(c.engine == Engine::PostgreSQL ? "PostgreSQL" : "MariaDB") + (c.odbc ? "_ODBC_" : "_") +
         (c.loss == Loss::ServerStopped ? "ServerStopped" : "SessionEnded") + "_" +
         (c.onSqlError == "end" ? "End" : "Continue");
}
void PrintTo(const LossCase& c, std::ostream* out) { *out << caseName(c); }

// A private server of one engine holding the demo, which the case may stop.
class CaseServer {
 public:
  explicit CaseServer(Engine engine) : engine_(engine) {
    if (engine == Engine::PostgreSQL) {
      postgres_ = std::make_unique<lnstm::test::PostgresServer>();
      target_ = postgres_->createDatabase("perdida");
    } else {
      mariadb_ = std::make_unique<lnstm::test::MariaDbServer>();
      target_ = mariadb_->createDatabase("perdida");
    }
  }
  // Through Qt's own driver.
  const std::string& target() const { return target_; }
  // The same database through the engine's ODBC driver.
  std::string odbcTarget() const {
    lnstm::test::useTestOdbcConfiguration();
    if (postgres_)
      return "odbc:Driver={" + std::string(lnstm::test::kPostgresOdbcDriver) +
             "};Servername=" + postgres_->socketFolder().string() + ";Port=" + std::to_string(postgres_->port()) +
             ";Database=perdida;Username=postgres";
    return "odbc:Driver={" + std::string(lnstm::test::kMariaDbOdbcDriver) + "};Socket=" + mariadb_->socket().string() +
           ";Database=perdida;User=root";
  }

  void stop() {
    if (postgres_) postgres_.reset();  // stopped at once ("immediate"), as a crash would
    if (mariadb_) mariadb_->kill();
  }

  // LIB in place of the ledger table: its rows, given only after the
  // server has slept once (long enough for the test to be sure to see it).
  void slowLedger(Watcher& w) const {
    w.execute("ALTER TABLE LIB RENAME TO LIB_FILAS");
    w.execute(engine_ == Engine::PostgreSQL
                  ? "CREATE VIEW LIB AS SELECT * FROM LIB_FILAS WHERE (SELECT pg_sleep(60)::text) IS NOT NULL"
                  : "CREATE VIEW LIB AS SELECT * FROM LIB_FILAS WHERE (SELECT SLEEP(60)) = 0");
  }

  // The session of the statement that sleeps in the ledger's view.
  std::optional<long long> sleepingSession(Watcher& w) const {
    return w.number(engine_ == Engine::PostgreSQL
                        ? "SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND pid <> pg_backend_pid()"
                        : "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND "
                          "ID <> CONNECTION_ID()");
  }

  void endSession(Watcher& w, long long session) const {
    w.execute(engine_ == Engine::PostgreSQL ? "SELECT pg_terminate_backend(" + std::to_string(session) + ")"
                                            : "KILL CONNECTION " + std::to_string(session));
  }

 private:
  Engine engine_;
  std::unique_ptr<lnstm::test::PostgresServer> postgres_;
  std::unique_ptr<lnstm::test::MariaDbServer> mariadb_;
  std::string target_;
};

class LostConnection : public ::testing::TestWithParam<LossCase> {
 protected:
  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }
  QTemporaryDir scratch_{QStringLiteral("/tmp/lnl-XXXXXX")};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

TEST_P(LostConnection, DuringTheLedgerQueryIsADataFailureThatKeepsTheEarlierOutput) {
  const LossCase& c = GetParam();
  if (c.engine == Engine::PostgreSQL && lnstm::test::postgresSkipped())
    GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  if (c.engine == Engine::MySQL && lnstm::test::mariadbSkipped())
    GTEST_SKIP() << "MariaDB cases skipped (LNSTM_SKIP_MARIADB=1)";
  std::unique_ptr<CaseServer> server;
  std::unique_ptr<Watcher> watcher;
  try {
    server = std::make_unique<CaseServer>(c.engine);
    initDemo(child_, server->target());
    watcher = std::make_unique<Watcher>(server->target());
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }

  const std::string printed = c.odbc ? server->odbcTarget() : server->target();
  const fs::path out = scratch() / "salida";
  const fs::path base = out / "estado";
  const Outcome good = child_.run(printArgs(printed, base, c.onSqlError));
  ASSERT_TRUE(good.exited && good.status == 0) << "the statement before the loss: " << good.describe();
  ASSERT_TRUE(fs::exists(base.string() + ".wsy"));
  const FolderState before = folderState(out);

  ASSERT_NO_THROW(server->slowLedger(*watcher));
  // The moment: the statement's session sleeps in the ledger's view. The
  // watcher goes before a server that is stopped.
  bool sawTheLedgerQuery = false;
  Moment atTheLedgerQuery = afterDelay(milliseconds(0), [&](pid_t) {
    for (int tries = 0; tries < 3000; ++tries) {
      if (const std::optional<long long> session = server->sleepingSession(*watcher)) {
        sawTheLedgerQuery = true;
        if (c.loss == Loss::SessionEnded) {
          server->endSession(*watcher, *session);
        } else {
          watcher.reset();
          server->stop();
        }
        return;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  });
  const Outcome lost = child_.run(printArgs(printed, base, c.onSqlError), atTheLedgerQuery);
  ASSERT_TRUE(sawTheLedgerQuery) << "the ledger query was never seen on the server: " << lost.describe();

  EXPECT_TRUE(lost.exited && lost.status == 5) << lost.describe();
  EXPECT_EQ(std::count(lost.err.begin(), lost.err.end(), '\n'), 1) << lost.err;
  EXPECT_NE(lost.err.find("LIB"), std::string::npos) << "the message names the ledger: " << lost.err;
  EXPECT_TRUE(unchanged(before, folderState(out))) << "the earlier output";
}

std::vector<LossCase> lossCases() {
  std::vector<LossCase> cases;
  for (const Engine engine : {Engine::PostgreSQL, Engine::MySQL})
    for (const bool odbc : {false, true})
      for (const Loss loss : {Loss::ServerStopped, Loss::SessionEnded})
        for (const char* answer : {"end", "continue"}) cases.push_back({engine, odbc, loss, answer});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, LostConnection, ::testing::ValuesIn(lossCases()),
                         [](const ::testing::TestParamInfo<LossCase>& tested) { return caseName(tested.param); });

// ---------------------------------------------------------------------------
// The ledger table's pages of a SQLite file overwritten after a good run:
// the ledger query meets the damage, which no answer to a refusal goes on
// from.

class DamagedLedger : public ::testing::TestWithParam<std::string> {
 protected:
  QTemporaryDir scratch_{QStringLiteral("/tmp/lng-XXXXXX")};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

// Overwrites the first page of a table (its root) in the file.
void overwriteRootPageOf(const fs::path& file, const std::string& table) {
  long long page = 0, pageSize = 0;
  {
    const QString name = QStringLiteral("damage-probe");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(QString::fromStdString(file.string()));
      if (!db.open()) throw std::runtime_error("cannot open " + file.string());
      QSqlQuery q(db);
      if (!q.exec(QString::fromStdString("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'")) ||
          !q.next())
        throw std::runtime_error("no table " + table);
      page = q.value(0).toLongLong();
      if (!q.exec(QStringLiteral("PRAGMA page_size")) || !q.next()) throw std::runtime_error("no page size");
      pageSize = q.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
  }
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((page - 1) * pageSize);
  const std::string noise(static_cast<std::size_t>(pageSize), '\x5a');
  f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

TEST_P(DamagedLedger, IsADataFailureThatKeepsTheEarlierOutput) {
  const fs::path folder(scratch_.path().toStdString());
  const fs::path db = folder / "nomina.sqlite";
  ASSERT_NO_THROW(initDemo(child_, db.string()));
  const fs::path out = folder / "salida";
  const Outcome good = child_.run(printArgs(db.string(), out / "estado", GetParam()));
  ASSERT_TRUE(good.exited && good.status == 0) << good.describe();
  const FolderState before = folderState(out);

  ASSERT_NO_THROW(overwriteRootPageOf(db, "LIB"));
  const Outcome r = child_.run(printArgs(db.string(), out / "estado", GetParam()));
  EXPECT_TRUE(r.exited && r.status == 5) << r.describe();
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("LIB"), std::string::npos) << r.err;
  EXPECT_TRUE(unchanged(before, folderState(out))) << "the earlier output";
}

INSTANTIATE_TEST_SUITE_P(Answers, DamagedLedger, ::testing::Values("end", "continue"),
                         [](const ::testing::TestParamInfo<std::string>& tested) { return tested.param; });

// ---------------------------------------------------------------------------
// A SQLite file found damaged when it is opened: a data failure (exit 5),
// never "no database"; a file that is not there stays exit 1.

struct DamagedFile {
  const char* name;
  void (*damage)(const fs::path& file);
  int status;
};

void PrintTo(const DamagedFile& c, std::ostream* out) { *out << c.name; }

void overwriteHeader(const fs::path& file) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::string noise(100, 'x');
  f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
}

void replaceWithText(const fs::path& file) {
  std::ofstream(file, std::ios::trunc) << "EMPLEADO;PRESTAMO\n1001;P-2021-001\n";
}

void removeFile(const fs::path& file) { fs::remove(file); }

class DamagedAtOpen : public ::testing::TestWithParam<DamagedFile> {
 protected:
  QTemporaryDir scratch_{QStringLiteral("/tmp/lnd-XXXXXX")};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

TEST_P(DamagedAtOpen, EndsWithItsStatusAndWritesNothing) {
  const fs::path folder(scratch_.path().toStdString());
  const fs::path db = folder / "nomina.sqlite";
  ASSERT_NO_THROW(initDemo(child_, db.string()));
  GetParam().damage(db);
  const fs::path out = folder / "salida";
  const Outcome r = child_.run(printArgs(db.string(), out / "estado", "end"));
  EXPECT_TRUE(r.exited && r.status == GetParam().status) << r.describe();
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(out)) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedAtOpen,
                         ::testing::Values(DamagedFile{"HeaderOverwritten", overwriteHeader, 5},
                                           DamagedFile{"TextInPlaceOfTheDatabase", replaceWithText, 5},
                                           DamagedFile{"Missing", removeFile, 1}),
                         [](const ::testing::TestParamInfo<DamagedFile>& tested) { return tested.param.name; });

}  // namespace
