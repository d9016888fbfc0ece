// The lnstm command on every backend (SQLite, PostgreSQL and MariaDB,
// natively and through ODBC): init-demo builds the sample database through
// each path; the demo loans' statements (the page images and their index,
// printed with the clock held still) are byte for byte those printed from
// SQLite; and a damaged database ends the statement as it does on
// PostgreSQL: a refused ledger statement at the stop (exit 3, the batch
// answer "end"), a failed read with exit 5, each with one line and no
// output.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "payroll/data/data_library.h"
#include "tests/support/command_run.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using lnstm::test::Backend;

using CommandRun = lnstm::test::CommandOutcome;

// The command with the test program's environment (its ODBC configuration
// among it), no desktop, no remembered settings, the clock held still.
CommandRun lnstm(const QStringList& args) {
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  env.insert("LD_PRELOAD", LNSTM_FIXED_CLOCK);
  return lnstm::test::finishCommand(*lnstm::test::startCommand(args, env));
}

// The files of a folder by name, with their bytes.
using Files = std::map<QString, QByteArray>;

Files filesIn(const QString& folder) {
  Files files;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::ReadOnly)) files[name] = f.readAll();
  }
  return files;
}

// The first difference of two exports, or nothing.
std::string differenceOf(const Files& got, const Files& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto it = got.find(name);
    if (it == got.end()) return name.toStdString() + " is missing";
    if (it->second == bytes) continue;
    qsizetype at = 0;
    while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
    return name.toStdString() + " differs from byte " + std::to_string(at) + " (" + std::to_string(it->second.size()) +
           " bytes against " + std::to_string(bytes.size()) + ")";
  }
  for (const auto& [name, bytes] : got)
    if (!expected.contains(name)) return name.toStdString() + " is one file too many";
  return {};
}

const std::vector<std::pair<QString, QString>> kDemoLoans = {
    {"1001", "P-2021-001"}, {"1002", "P-2021-002"}, {"1003", "P-2022-001"},
    {"1004", "P-2022-002"}, {"1005", "P-2023-001"},
};

// One folder for every export, so that the index names the same files.
const QTemporaryDir& work() {
  static const QTemporaryDir dir;
  return dir;
}

QString exportBase() { return work().filePath("salida/estado"); }

// The export of a loan's statement; the folder is emptied after.
Files exportOf(const QString& db, const std::pair<QString, QString>& loan, CommandRun* run) {
  QDir(work().filePath("salida")).removeRecursively();
  *run = lnstm({"print", "--db", db, "--employee", loan.first, "--loan", loan.second, "--batch", "--dest",
                "MetaFile", "--out", exportBase(), "--company", "Compañía Ñandú S.A.", "--user", "clara"});
  Files files = filesIn(work().filePath("salida"));
  QDir(work().filePath("salida")).removeRecursively();
  return files;
}

QString freshDemo(Backend backend) {
  const QString db = QString::fromStdString(lnstm::test::freshDatabase(backend, work()));
  const CommandRun made = lnstm({"init-demo", db});
  EXPECT_EQ(made.status, 0) << made.err.toStdString();
  return db;
}

// The statements printed from SQLite, the reference of the others.
const std::vector<Files>& reference() {
  static const std::vector<Files> files = [] {
    std::vector<Files> all;
    const QString db = freshDemo(Backend::SQLite);
    for (const auto& loan : kDemoLoans) {
      CommandRun run;
      all.push_back(exportOf(db, loan, &run));
      EXPECT_EQ(run.status, 0) << run.err.toStdString();
    }
    return all;
  }();
  return files;
}

class EveryBackend : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
  }
};

TEST_P(EveryBackend, TheDemoLoansStatementsAreByteForByteThoseOfSQLite) {
  const std::vector<Files>& expected = reference();
  const QString db = freshDemo(GetParam());
  for (std::size_t i = 0; i < kDemoLoans.size(); ++i) {
    SCOPED_TRACE(kDemoLoans[i].second.toStdString());
    CommandRun run;
    const Files got = exportOf(db, kDemoLoans[i], &run);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(expected[i].empty());
    EXPECT_EQ(differenceOf(got, expected[i]), "");
  }
}

// A statement run on the demo database damaged by `damage`.
TEST_P(EveryBackend, ARefusedStatementStopsAndAFailedReadEndsWithFive) {
  struct Case {
    const char* name;
    const char* damage;
    int status;
    QString says;
  };
  const Case cases[] = {
      // The ledger is read by SQL: its refusal is the stop, which the
      // batch answers "end".
      {"LedgerTableDropped", "DROP TABLE LIB", 3, "Error en la sentencia SQL "},
      // The deductions are fetched by key: a failure of the database.
      {"DeductionTableDropped", "DROP TABLE PCD", 5, "Error de acceso a la base de datos en la tabla PCD: "},
      {"DeductionColumnDropped", "ALTER TABLE PCD DROP COLUMN INTEREST", 5,
       "La tabla PCD de la base de datos no tiene la columna INTEREST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString db = freshDemo(GetParam());
    data::open(db.toStdString());
    lnstm::test::executeSql(c.damage);
    data::close();
    CommandRun run;
    const Files written = exportOf(db, kDemoLoans.front(), &run);
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(written.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, EveryBackend, ::testing::ValuesIn(lnstm::test::kAllBackends),
                         lnstm::test::backendParamName);

}  // namespace
