// Statements in bulk in this process: several workers write each
// statement exactly as one worker alone does, in both forms, a stop
// given from another thread while they run leaves a manifest of exactly
// what was done, and what a killed writer left in the folder is cleared
// when the run begins.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "programs/bulk/bulk_run.h"
#include "payroll/data/data_library.h"
#include "runtime/files/new_file.h"
#include "statement/procedure/lnstm.h"
#include "tests/support/generated_payroll.h"
#include "tests/support/manifest_printers.h"
#include "tests/support/test_database.h"

namespace {

namespace bulk = app::bulk;
namespace data = payroll::data;

// Statements made at different moments print the same date and time only
// with the clock fixed, before anything reads it.
[[maybe_unused]] const bool clockFixed = setenv("LNSTM_FIXED_NOW", "2026-12-22T10:30:00", 1) == 0;

std::string contents(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing " + path.toStdString() + ">";
  return f.readAll().toStdString();
}

// Every file under the folder, by its path inside it.
std::map<QString, std::string> filesUnder(const QString& folder) {
  std::map<QString, std::string> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(folder).relativeFilePath(path)] = contents(path);
  }
  return files;
}

class BulkRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The output bases must fit the 60 characters of the device settings.
    dir = new QTemporaryDir("/tmp/lb-XXXXXX");
    database = dir->filePath("payroll.sqlite").toStdString();
    data::open(database);
    data::createSchema();
    loans = lnstm::test::createGeneratedPayroll(120);
    data::close();
  }
  static void TearDownTestSuite() {
    delete postgres;
    delete dir;
  }

  // The same payroll on the tests' PostgreSQL server, made on first use.
  static std::string postgresDatabase() {
    if (!postgres) {
      postgres = new lnstm::test::TestDatabase(data::Engine::PostgreSQL);
      lnstm::test::createGeneratedPayroll(120);
      data::close();
    }
    return postgres->target();
  }

  static bulk::Job job(const QString& folder, app::bulk::BatchFormat format, unsigned workers) {
    bulk::Job j;
    j.database = database;
    j.loans = loans;
    j.folder = folder.toStdString();
    j.format = format;
    j.workers = workers;
    j.company = "Industrias del Caribe S.A.S.";
    j.user = "nomina";
    return j;
  }

  static bulk::Summary run(const bulk::Job& j, const std::atomic<bool>& stop) {
    return bulk::produceStatements(j, &lnstm::runStatement, stop, {});
  }

  static inline QTemporaryDir* dir = nullptr;
  static inline lnstm::test::TestDatabase* postgres = nullptr;
  static inline std::string database;
  static inline std::vector<data::LoanKey> loans;
};

TEST_F(BulkRun, EightWorkersWriteWhatOneWorkerWrites) {
  for (const app::bulk::BatchFormat format : {app::bulk::BatchFormat::Pdf, app::bulk::BatchFormat::PageImages}) {
    SCOPED_TRACE(format == app::bulk::BatchFormat::Pdf ? "Disco" : "MetaFile");
    const QString one = dir->filePath(format == app::bulk::BatchFormat::Pdf ? "one-pdf" : "one-wmf");
    const QString eight = dir->filePath(format == app::bulk::BatchFormat::Pdf ? "eight-pdf" : "eight-wmf");
    const std::atomic<bool> noStop{false};
    const bulk::Summary alone = run(job(one, format, 1), noStop);
    const bulk::Summary together = run(job(eight, format, 8), noStop);
    ASSERT_EQ(alone.failure, "");
    ASSERT_EQ(together.failure, "");
    EXPECT_EQ(together.workers, 8u);
    EXPECT_FALSE(together.interrupted);
    ASSERT_EQ(together.results.size(), loans.size());
    for (std::size_t i = 0; i < loans.size(); ++i) {
      EXPECT_EQ(together.results[i].row, alone.results[i].row) << loans[i].employee << " " << loans[i].loan;
      EXPECT_EQ(together.results[i].row.outcome, bulk::ManifestOutcome::Produced) << together.results[i].row.message;
    }
    // The index lists its pages by their paths, which name the folder.
    std::map<QString, std::string> expected = filesUnder(one);
    std::map<QString, std::string> written = filesUnder(eight);
    for (auto* files : {&expected, &written})
      for (auto& [name, bytes] : *files)
        if (name.endsWith(".wsy")) bytes = QString::fromStdString(bytes).replace(files == &expected ? one : eight, "DIR").toStdString();
    EXPECT_EQ(written.size(), expected.size());
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(written[name] == bytes) << name.toStdString();
  }
}

// Each worker on a connection of its own to the server: the statements
// are those one worker writes from the SQLite file of the same payroll.
TEST_F(BulkRun, OnPostgreSQLEachWorkerHasItsOwnConnection) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  const std::atomic<bool> noStop{false};
  bulk::Job fromFile = job(dir->filePath("pg-expected"), app::bulk::BatchFormat::Pdf, 1);
  fromFile.loans.resize(40);
  bulk::Job fromServer = job(dir->filePath("pg-written"), app::bulk::BatchFormat::Pdf, 4);
  fromServer.loans.resize(40);
  ASSERT_NO_THROW(fromServer.database = postgresDatabase());
  const bulk::Summary expected = run(fromFile, noStop);
  const bulk::Summary written = run(fromServer, noStop);
  ASSERT_EQ(written.failure, "");
  EXPECT_EQ(written.workers, 4u);
  ASSERT_EQ(written.results.size(), expected.results.size());
  for (std::size_t i = 0; i < written.results.size(); ++i) EXPECT_EQ(written.results[i].row, expected.results[i].row);
  EXPECT_TRUE(filesUnder(dir->filePath("pg-written")) == filesUnder(dir->filePath("pg-expected")));
}

// The stop comes from another thread, as Ctrl+C's handler gives it, once a
// few statements are there; the running ones end and are told.
TEST_F(BulkRun, AStopFromAnotherThreadLeavesAManifestOfWhatWasDone) {
  const QString folder = dir->filePath("stopped");
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QDir(folder).entryList({"*.pdf"}, QDir::Files).size() < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
  });
  const bulk::Summary s = run(job(folder, app::bulk::BatchFormat::Pdf, 4), stop);
  watcher.join();
  ASSERT_EQ(s.failure, "");
  EXPECT_TRUE(s.interrupted);
  EXPECT_GE(s.results.size(), 5u);
  EXPECT_LT(s.results.size(), loans.size());

  // Every file written is in the manifest, and every row's file is there.
  const QStringList pdfs = QDir(folder).entryList({"*.pdf"}, QDir::Files);
  EXPECT_EQ(static_cast<std::size_t>(pdfs.size()), s.results.size());
  std::vector<bulk::ManifestRow> rows;
  for (const bulk::Result& r : s.results) {
    rows.push_back(r.row);
    EXPECT_TRUE(pdfs.contains(QString::fromStdString(r.row.file))) << r.row.file;
  }
  EXPECT_EQ(contents(folder + "/manifest.csv"), bulk::manifestText(rows));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), pdfs.size() + 1);  // no temporary left
}

// The temporary file of a writer killed in the folder (a statement's PDF
// half written) is cleared once, as the run begins, before any of its
// workers writes: the run ends with its PDFs and its manifest alone.
TEST_F(BulkRun, WhatAKilledWriterLeftInTheFolderIsClearedAsTheRunBegins) {
  const QString folder = dir->filePath("after-a-kill");
  ASSERT_TRUE(QDir().mkpath(folder));
  const pid_t writer = ::fork();
  if (writer == 0) {
    rt::files::NewFile file((folder + "/E1_L1.pdf").toStdString(), rt::files::Staging::Named);
    if (file.open() && file.write("%PDF-1.4 half")) ::raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

  bulk::Job j = job(folder, app::bulk::BatchFormat::Pdf, 4);
  j.loans.resize(12);
  const bulk::Summary s = run(j, std::atomic<bool>{false});
  ASSERT_EQ(s.failure, "");
  const QStringList pdfs = QDir(folder).entryList({"*.pdf"}, QDir::Files);
  EXPECT_EQ(pdfs.size(), 12);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), pdfs.size() + 1);  // and the manifest
}

}  // namespace
