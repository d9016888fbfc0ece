// One run of statements at a time per folder, in this process: the
// folder's lock refuses a second holder until the first lets it go, and
// both ways of producing statements in bulk (print-all's and the desk's)
// refuse a folder another run holds without writing in it. The desk's run
// keeps the earlier statements when the database now refuses their
// ledger.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "programs/bulk/bulk_run.h"
#include "programs/bulk/folder_lock.h"
#include "programs/desk/batch_production.h"
#include "payroll/data/data_library.h"
#include "statement/procedure/lnstm.h"
#include "tests/support/generated_payroll.h"
#include "tests/support/test_database.h"

namespace {

namespace bulk = app::bulk;
namespace data = payroll::data;

[[maybe_unused]] const bool clockFixed = setenv("LNSTM_FIXED_NOW", "2026-12-22T10:30:00", 1) == 0;

// Every file under the folder, by its path inside it, byte for byte.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) files[QDir(folder).relativeFilePath(path)] = f.readAll();
  }
  return files;
}

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = dir.filePath("payroll.sqlite").toStdString();
    data::open(database);
    data::createSchema();
    loans = lnstm::test::createGeneratedPayroll(3);
    data::close();
    folder = dir.filePath("o");
    ASSERT_TRUE(QDir().mkpath(folder));
  }

  app::BatchJob deskJob(app::bulk::BatchFormat format) const {
    app::BatchJob job{{}, folder, format, {}};
    for (const data::LoanKey& k : loans)
      job.items.push_back({QString::fromStdString(k.employee), QString::fromStdString(k.loan)});
    return job;
  }

  std::vector<app::BatchResult> deskRun(app::bulk::BatchFormat format, const app::StatementSession::Procedure& procedure) {
    app::StatementSession session(database, procedure);
    return app::produceStatements(deskJob(format), session, {{}, {}, {}, "Pruebas S.A.", "prueba"},
                                  [](int) { return true; })
        .results;
  }

  QTemporaryDir dir{"/tmp/lk-XXXXXX"};  // short: the output bases must fit 60 characters
  std::string database;
  std::vector<data::LoanKey> loans;
  QString folder;
};

TEST_F(FolderLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  const std::string path = folder.toStdString();
  {
    const bulk::FolderLock first(path);
    ASSERT_TRUE(first.held()) << first.failure();
    const bulk::FolderLock second(path);
    EXPECT_FALSE(second.held());
    EXPECT_NE(second.failure().find(path), std::string::npos) << second.failure();
    EXPECT_NE(second.failure().find("en uso"), std::string::npos) << second.failure();
  }
  EXPECT_TRUE(bulk::FolderLock(path).held());
  EXPECT_FALSE(bulk::FolderLock(path + "/missing").held());
}

TEST_F(FolderLockTest, BothBulkRunsRefuseAFolderAnotherRunHoldsAndWriteNothingThere) {
  const bulk::FolderLock other(folder.toStdString());
  ASSERT_TRUE(other.held());
  int calls = 0;
  const auto counted = [&calls] { ++calls; };

  bulk::Job job;
  job.database = database;
  job.loans = loans;
  job.folder = folder.toStdString();
  const std::atomic<bool> stop{false};
  const bulk::Summary summary = bulk::produceStatements(job, counted, stop, {});
  EXPECT_NE(summary.failure.find("en uso"), std::string::npos) << summary.failure;
  EXPECT_TRUE(summary.results.empty());

  const std::vector<app::BatchResult> desk = deskRun(app::bulk::BatchFormat::Pdf, counted);
  ASSERT_EQ(desk.size(), loans.size());
  for (const app::BatchResult& r : desk) {
    EXPECT_EQ(r.outcome, app::CallOutcome::NotRun);
    EXPECT_TRUE(r.message.contains("en uso")) << r.message.toStdString();
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(filesUnder(folder).empty());
}

// The ledger table gone since the good run: each statement goes on past
// the refused statement, is told as a database failure, and the earlier
// files stay byte for byte.
TEST_F(FolderLockTest, TheDesksRunKeepsTheEarlierStatementsWhenTheLedgerIsRefused) {
  for (const app::bulk::BatchFormat format : {app::bulk::BatchFormat::Pdf, app::bulk::BatchFormat::PageImages}) {
    SCOPED_TRACE(format == app::bulk::BatchFormat::Pdf ? "Disco" : "MetaFile");
    for (const app::BatchResult& r : deskRun(format, &lnstm::runStatement))
      ASSERT_EQ(r.outcome, app::CallOutcome::Produced) << r.message.toStdString();
  }
  const std::map<QString, QByteArray> before = filesUnder(folder);
  ASSERT_FALSE(before.empty());

  data::open(database);
  lnstm::test::executeSql("DROP TABLE LIB");
  data::close();
  for (const app::bulk::BatchFormat format : {app::bulk::BatchFormat::Pdf, app::bulk::BatchFormat::PageImages}) {
    SCOPED_TRACE(format == app::bulk::BatchFormat::Pdf ? "Disco" : "MetaFile");
    for (const app::BatchResult& r : deskRun(format, &lnstm::runStatement)) {
      EXPECT_EQ(r.outcome, app::CallOutcome::DataFailure);
      EXPECT_TRUE(r.message.contains("Error en la sentencia SQL")) << r.message.toStdString();
      EXPECT_TRUE(r.file.isEmpty());
    }
  }
  EXPECT_EQ(filesUnder(folder), before);
}

}  // namespace
