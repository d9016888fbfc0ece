// `lnstm print-all` run again into a folder it filled before, as an office
// reruns it: with --force on a database that now fails (the ledger table or
// a calendar column gone), after loans ended early and were mended, a
// shorter statement over a longer one, a forced run killed while it puts
// a statement in place, two runs into one folder at once and a run killed
// while it holds the folder, and loan codes a spreadsheet would run or
// reorder. Each case checks the exit status, the manifest and the files
// left, the earlier ones byte for byte.
#include <gtest/gtest.h>

#include <signal.h>

#include <QProcess>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "programs/bulk/manifest.h"
#include "tests/faults/bulk_support.h"
#include "tests/support/command_run.h"

namespace {

using namespace lnstm::faults;
namespace bulk = app::bulk;
using Rows = std::map<payroll::data::LoanKey, bulk::ManifestRow>;

constexpr const char* kKeptNote = "se conservó el archivo de la ejecución anterior";
const std::size_t kDemoLoans = 5;

Rows manifestOf(const fs::path& folder) { return bulk::loadManifest(folder.string()); }

std::size_t countOf(const Rows& rows, bulk::ManifestOutcome outcome) {
  std::size_t n = 0;
  for (const auto& [key, row] : rows) n += row.outcome == outcome ? 1 : 0;
  return n;
}

// No file the run used while it worked is left: hidden staged statements,
// temporary files.
::testing::AssertionResult nothingHiddenLeft(const FolderState& tree) {
  for (const auto& [path, file] : tree)
    if (fs::path(path).filename().string().starts_with('.'))
      return ::testing::AssertionFailure() << path << " was left behind";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> destination(const std::string& dest) { return {"--dest", dest}; }

// ---------------------------------------------------------------------------
// --force on a database that now fails.

struct ForcedCase {
  std::string name;
  std::string dest;
  std::vector<std::string> damage;
  bool everyLoanFails;  // else only those whose schedule reads what is gone
};

void PrintTo(const ForcedCase& c, std::ostream* out) { *out << c.name; }

std::vector<ForcedCase> forcedCases() {
  std::vector<ForcedCase> cases;
  for (const std::string dest : {"Disco", "MetaFile"}) {
    cases.push_back({dest + "_LedgerTableGone", dest, {"DROP TABLE LIB"}, true});
    cases.push_back({dest + "_CalendarColumnGone", dest, {"ALTER TABLE CPR DROP COLUMN PERIODO"}, false});
  }
  return cases;
}

class ForcedRerun : public BulkFaultTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedRerun, AStatementThatNowFailsLeavesTheEarlierFilesByteForByte) {
  const ForcedCase& c = GetParam();
  const std::string db = demoDatabase();
  const fs::path out = scratch() / "o";
  const Outcome good = printAll(db, out, destination(c.dest));
  ASSERT_TRUE(good.exited && good.status == 0) << good.describe();
  const FolderState before = treeState(out);
  ASSERT_EQ(countOf(manifestOf(out), bulk::ManifestOutcome::Produced), kDemoLoans);

  executeOn(db, c.damage);
  std::vector<std::string> forced = destination(c.dest);
  forced.push_back("--force");
  const Outcome r = printAll(db, out, forced);
  ASSERT_TRUE(r.exited) << r.describe();
  EXPECT_EQ(r.status, 5) << r.describe();

  // The clock is fixed: a statement the damage does not touch comes out
  // the same bytes, and one that fails must leave the earlier ones.
  EXPECT_TRUE(unchanged(before, treeState(out)));
  const Rows rows = manifestOf(out);
  ASSERT_EQ(rows.size(), kDemoLoans);
  const std::size_t failed = countOf(rows, bulk::ManifestOutcome::Failed);
  if (c.everyLoanFails) EXPECT_EQ(failed, kDemoLoans);
  else EXPECT_GE(failed, 1u);
  for (const auto& [key, row] : rows) {
    if (row.outcome != bulk::ManifestOutcome::Failed) continue;
    SCOPED_TRACE(key.employee + " " + key.loan);
    EXPECT_TRUE(row.message.starts_with("Error en la sentencia SQL")) << row.message;
    EXPECT_TRUE(row.message.ends_with(kKeptNote)) << row.message;
    EXPECT_EQ(row.file, "");
    EXPECT_FALSE(row.pages || row.lines || row.totalToPay);
  }

  // Run again without --force: the failed statements are tried again (the
  // manifest says they were not produced), and fail again the same way.
  const Outcome again = printAll(db, out, destination(c.dest));
  EXPECT_EQ(again.status, 5) << again.describe();
  EXPECT_TRUE(unchanged(before, treeState(out)));
  EXPECT_EQ(countOf(manifestOf(out), bulk::ManifestOutcome::Failed), failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForcedRerun, ::testing::ValuesIn(forcedCases()),
                         [](const ::testing::TestParamInfo<ForcedCase>& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------
// Loans that ended early (their class gone) and were mended.

class EarlyEndRerun : public BulkFaultTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EarlyEndRerun, ALoanThatEndedEarlyIsProducedAgainOnceItsClassIsBack) {
  const std::string dest = GetParam();
  const std::string db = demoDatabase();
  const fs::path out = scratch() / "o";
  const std::vector<std::string> classGone{"UPDATE CMP SET CODE = 'LIBX' WHERE CODE = 'LIBR'"};
  const std::vector<std::string> classBack{"UPDATE CMP SET CODE = 'LIBR' WHERE CODE = 'LIBX'"};
  const payroll::data::LoanKey libr[] = {{"1001", "P-2021-001"}, {"1005", "P-2023-001"}};
  std::vector<std::string> forced = destination(dest);
  forced.push_back("--force");

  // The two loans of the class end early and write nothing.
  executeOn(db, classGone);
  const Outcome first = printAll(db, out, destination(dest));
  EXPECT_EQ(first.status, 2) << first.describe();
  const Rows firstRows = manifestOf(out);
  for (const auto& key : libr) {
    ASSERT_TRUE(firstRows.contains(key));
    EXPECT_EQ(firstRows.at(key).outcome, bulk::ManifestOutcome::EndedEarly);
    EXPECT_EQ(firstRows.at(key).message, "Clase de Prestamo no encontrado");
  }

  // The class is back: the same command makes them, and keeps the others.
  executeOn(db, classBack);
  const Outcome mended = printAll(db, out, destination(dest));
  EXPECT_EQ(mended.status, 0) << mended.describe();
  EXPECT_TRUE(mended.out.find("2 producidos, 3 conservados") != std::string::npos) << mended.out;
  const Rows mendedRows = manifestOf(out);
  for (const auto& key : libr) {
    EXPECT_EQ(mendedRows.at(key).outcome, bulk::ManifestOutcome::Produced);
    EXPECT_GE(mendedRows.at(key).pages.value_or(0), 1);
  }
  const FolderState good = treeState(out);

  // Gone again under --force: they end early, their files stay as they were.
  executeOn(db, classGone);
  const Outcome again = printAll(db, out, forced);
  EXPECT_EQ(again.status, 2) << again.describe();
  EXPECT_TRUE(unchanged(good, treeState(out)));
  const Rows againRows = manifestOf(out);
  for (const auto& key : libr) {
    EXPECT_EQ(againRows.at(key).outcome, bulk::ManifestOutcome::EndedEarly);
    EXPECT_EQ(againRows.at(key).message, std::string("Clase de Prestamo no encontrado; ") + kKeptNote);
    EXPECT_EQ(againRows.at(key).file, "");
  }

  // Back again: the files there are not taken for theirs, they are made
  // again, and told as in the good run.
  executeOn(db, classBack);
  const Outcome remade = printAll(db, out, destination(dest));
  EXPECT_EQ(remade.status, 0) << remade.describe();
  EXPECT_TRUE(remade.out.find("2 producidos, 3 conservados") != std::string::npos) << remade.out;
  const Rows remadeRows = manifestOf(out);
  for (const auto& key : libr) EXPECT_EQ(remadeRows.at(key), mendedRows.at(key));
  EXPECT_TRUE(unchanged(good, treeState(out)));
  EXPECT_TRUE(nothingHiddenLeft(treeState(out)));
}

INSTANTIATE_TEST_SUITE_P(Destinations, EarlyEndRerun, ::testing::Values("Disco", "MetaFile"));

// A statement made again shorter than before: its folder holds its own
// pages only, all that its index names.
TEST_F(BulkFaultTest, AShorterStatementOverALongerOneLeavesOnlyItsOwnPages) {
  const std::string db = demoDatabase();
  const fs::path out = scratch() / "o";
  const payroll::data::LoanKey loan{"1004", "P-2022-002"};
  ASSERT_EQ(printAll(db, out, destination("MetaFile")).status, 0);
  const std::int32_t longer = manifestOf(out).at(loan).pages.value_or(0);
  ASSERT_GE(longer, 2);

  executeOn(db, {"UPDATE MSP SET VALOR = VALOR / 10 WHERE N_PRESTAMO = 'P-2022-002'"});
  const Outcome r = printAll(db, out, {"--dest", "MetaFile", "--force"});
  ASSERT_EQ(r.status, 0) << r.describe();
  const bulk::ManifestRow row = manifestOf(out).at(loan);
  ASSERT_LT(row.pages.value_or(0), longer);
  const fs::path index = out / row.file;
  std::vector<std::string> named;
  for (const std::string& page : indexedPages(index)) named.push_back(fs::path(page).filename().string());
  std::vector<std::string> there;
  for (const auto& entry : fs::directory_iterator(index.parent_path()))
    if (entry.path().extension() == ".wmf") there.push_back(entry.path().filename().string());
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, named);
  EXPECT_EQ(named.size(), static_cast<std::size_t>(row.pages.value_or(0)));
  ExportTexts texts;
  EXPECT_TRUE(readExport(index, texts));
  EXPECT_TRUE(nothingHiddenLeft(treeState(out)));
}

// The page files in a statement's folder, by name.
std::vector<std::string> pageFilesIn(const fs::path& folder) {
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".wmf" && !entry.path().filename().string().starts_with('.'))
      pages.push_back(entry.path().filename().string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The statement in the folder is whole and is one of the two given: its
// index names exactly the pages there, each a whole page image. No index
// at all passes when `noIndexPasses`.
::testing::AssertionResult wholeExportOf(const fs::path& folder, const ExportTexts& earlier, const ExportTexts& later,
                                         bool noIndexPasses) {
  const fs::path index = folder / "estado.wsy";
  if (!fs::exists(index)) {
    if (noIndexPasses) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no index";
  }
  ExportTexts texts;
  if (auto read = readExport(index, texts); !read) return read;
  std::vector<std::string> named;
  for (const std::string& page : indexedPages(index)) named.push_back(fs::path(page).filename().string());
  if (named != pageFilesIn(folder))
    return ::testing::AssertionFailure() << "the index names " << named.size() << " pages, the folder holds "
                                         << pageFilesIn(folder).size();
  if (texts != earlier && texts != later) return ::testing::AssertionFailure() << "an export of neither statement";
  return ::testing::AssertionSuccess();
}

// A forced run killed at each file event of the moment a statement is
// put in place of a longer earlier one: the folder holds the earlier
// statement whole, the new one whole, or no index; the next run leaves a
// whole statement and nothing of the killed run.
TEST_F(BulkFaultTest, AForcedRunKilledWhileAStatementIsPutInPlaceLeavesOneWholeStatement) {
  const std::string db = demoDatabase();
  const fs::path good = scratch() / "bueno";
  ASSERT_EQ(printAll(db, good, {"--dest", "MetaFile", "--employee", "1004"}).status, 0);
  const fs::path statement = "1004_P-2022-002";
  ExportTexts earlier, later;
  ASSERT_TRUE(readExport(good / statement / "estado.wsy", earlier));
  const fs::path changed = scratch() / "cambiado.sqlite";
  fs::copy_file(db, changed);
  executeOn(changed.string(), {"UPDATE MSP SET VALOR = VALOR / 10 WHERE N_PRESTAMO = 'P-2022-002'"});

  const fs::path fresh = scratch() / "nuevo";
  ASSERT_EQ(printAll(changed.string(), fresh, {"--dest", "MetaFile", "--employee", "1004"}).status, 0);
  ASSERT_TRUE(readExport(fresh / statement / "estado.wsy", later));
  ASSERT_NE(later, earlier);

  const fs::path out = scratch() / "o";
  for (int events = 1; events < 400; ++events) {
    SCOPED_TRACE("killed after " + std::to_string(events) + " file events");
    fs::remove_all(out);
    fs::copy(good, out, fs::copy_options::recursive);
    const Outcome killed = printAll(changed.string(), out, {"--dest", "MetaFile", "--employee", "1004", "--force"},
                                    killAfterEvents(out / statement, events));
    EXPECT_TRUE(wholeExportOf(out / statement, earlier, later, /*noIndexPasses=*/true));
    const Outcome next = printAll(changed.string(), out, {"--dest", "MetaFile", "--employee", "1004"});
    ASSERT_EQ(next.status, 0) << next.describe();
    EXPECT_TRUE(wholeExportOf(out / statement, earlier, later, /*noIndexPasses=*/false));
    EXPECT_TRUE(nothingHiddenLeft(treeState(out)));
    if (killed.endedBeforeStep) return;
  }
  FAIL() << "the run was still at work after every event";
}

// The same for "Disco": the PDF at its name is the earlier one or the new
// one, byte for byte, whenever the run is killed.
TEST_F(BulkFaultTest, AForcedRunKilledWhileAPdfIsPutInPlaceLeavesOneWholeStatement) {
  const std::string db = demoDatabase();
  const std::vector<std::string> oneLoan{"--employee", "1004"};
  const fs::path good = scratch() / "bueno";
  ASSERT_EQ(printAll(db, good, oneLoan).status, 0);
  const fs::path pdf = "1004_P-2022-002.pdf";
  const std::string earlier = readWholeFile(good / pdf);
  const fs::path changed = scratch() / "cambiado.sqlite";
  fs::copy_file(db, changed);
  executeOn(changed.string(), {"UPDATE MSP SET VALOR = VALOR / 10 WHERE N_PRESTAMO = 'P-2022-002'"});
  const fs::path fresh = scratch() / "nuevo";
  ASSERT_EQ(printAll(changed.string(), fresh, oneLoan).status, 0);
  const std::string later = readWholeFile(fresh / pdf);
  ASSERT_NE(later, earlier);

  const fs::path out = scratch() / "o";
  std::vector<std::string> forced = oneLoan;
  forced.push_back("--force");
  for (int events = 1; events < 400; ++events) {
    SCOPED_TRACE("killed after " + std::to_string(events) + " file events");
    fs::remove_all(out);
    fs::copy(good, out, fs::copy_options::recursive);
    const Outcome killed = printAll(changed.string(), out, forced, killAfterEvents(out, events));
    const std::string left = readWholeFile(out / pdf);
    EXPECT_TRUE(left == earlier || left == later) << left.size() << " bytes at the name";
    const Outcome next = printAll(changed.string(), out, oneLoan);
    ASSERT_EQ(next.status, 0) << next.describe();
    const std::string kept = readWholeFile(out / pdf);
    EXPECT_TRUE(kept == earlier || kept == later) << kept.size() << " bytes at the name";
    EXPECT_TRUE(nothingHiddenLeft(treeState(out)));
    if (killed.endedBeforeStep) return;
  }
  FAIL() << "the run was still at work after every event";
}

// ---------------------------------------------------------------------------
// Two runs into one folder.

// `lnstm print-all` started in the background, with the clock fixed.
std::unique_ptr<QProcess> startPrintAll(const std::vector<std::string>& args) {
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  env.insert("LNSTM_FIXED_NOW", kFixedNow);
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return lnstm::test::startCommand(list, env);
}

// Waits until a run holds the folder, or until the run has ended.
bool heldBy(QProcess& run, const fs::path& folder) {
  while (!folderLocked(folder)) {
    if (run.state() == QProcess::NotRunning || run.waitForFinished(1)) return false;
  }
  return true;
}

TEST_F(BulkFaultTest, ASecondRunIntoTheSameFolderIsRefusedAndAKilledRunFreesIt) {
  // Loans enough that the first run is still at work when it is looked at.
  std::vector<std::string> copies;
  for (int n = 1; n <= 40; ++n)
    copies.push_back("INSERT INTO MSP SELECT EMPLEADO, 'C-" + std::to_string(n) +
                     "', DESCRIPCION, F_PRESTAMO, F_APROBADO, CLASE_PRE, F_INICIO, VALOR, DEBT_TOTAL, PAID_TOTAL,"
                     " PLAZO, AMORTIZACION, INT_MODE, I, NONEXEMPT, INT_DAYS, INSTALLMENT, FACTOR, DAY_BASIS,"
                     " FORMAPAGO FROM MSP WHERE N_PRESTAMO = 'P-2022-002'");
  const std::string db = demoDatabase(copies);
  const std::size_t loans = kDemoLoans + copies.size();
  const fs::path out = scratch() / "o";
  fs::create_directories(out);

  // The first run holds the folder and is stopped there.
  auto first = startPrintAll(printAllArgs(db, out, {"--jobs", "1"}));
  ASSERT_TRUE(heldBy(*first, out)) << "the first run ended before it was seen at work";
  const auto pid = static_cast<pid_t>(first->processId());
  ::kill(pid, SIGSTOP);
  const std::string manifestBefore = readWholeFile(out / bulk::kManifestName);
  const FolderState filesBefore = treeState(out);

  const Outcome second = printAll(db, out, {"--force"});
  EXPECT_TRUE(second.exited && second.status == 1) << second.describe();
  EXPECT_TRUE(second.err.find("en uso") != std::string::npos && second.err.find(out.string()) != std::string::npos)
      << second.describe();
  EXPECT_EQ(readWholeFile(out / bulk::kManifestName), manifestBefore) << "the second run wrote the manifest";
  EXPECT_TRUE(unchanged(filesBefore, treeState(out))) << "the second run wrote statements";

  ::kill(pid, SIGCONT);
  const lnstm::test::CommandOutcome firstEnd = lnstm::test::finishCommand(*first, 300000);
  EXPECT_EQ(firstEnd.status, 0) << firstEnd.err.toStdString();
  Rows rows = manifestOf(out);
  EXPECT_EQ(rows.size(), loans);
  EXPECT_EQ(countOf(rows, bulk::ManifestOutcome::Produced), loans);

  // A run killed while it holds the folder leaves it free for the next.
  auto killed = startPrintAll(printAllArgs(db, out, {"--force", "--jobs", "1"}));
  ASSERT_TRUE(heldBy(*killed, out)) << "the run ended before it was seen at work";
  ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
  lnstm::test::finishCommand(*killed, 60000);
  const Outcome next = printAll(db, out, {"--force"});
  EXPECT_TRUE(next.exited && next.status == 0) << next.describe();
  rows = manifestOf(out);
  EXPECT_EQ(countOf(rows, bulk::ManifestOutcome::Produced), loans);
  EXPECT_TRUE(nothingHiddenLeft(treeState(out)));
}

// ---------------------------------------------------------------------------
// Codes a spreadsheet would run or reorder.

TEST_F(BulkFaultTest, HostileCodesReachTheManifestHarmlessAndAreFoundAgainByTheNextRun) {
  struct Hostile {
    std::string employee, loan;
  };
  const Hostile hostile[] = {
      {"=cmd|' /C calc'!A0", "+1"},
      {"-2", "@x"},
      {"@SUM(A1)", "=1+1"},
      {"+3", "\t9"},
  };
  std::vector<std::string> sql;
  for (const Hostile& h : hostile) {
    const auto literal = [](const std::string& text) {
      std::string quoted = "'";
      for (const char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
      return quoted + "'";
    };
    sql.push_back("INSERT INTO EMP SELECT " + literal(h.employee) +
                  ", SURNAMES, NAMES, TIPO_NOM, CLASE_NOM FROM EMP WHERE CODE = '1001'");
    sql.push_back("INSERT INTO MSP SELECT " + literal(h.employee) + ", " + literal(h.loan) +
                  ", DESCRIPCION, F_PRESTAMO, F_APROBADO, CLASE_PRE, F_INICIO, VALOR, DEBT_TOTAL, PAID_TOTAL, PLAZO,"
                  " AMORTIZACION, INT_MODE, I, NONEXEMPT, INT_DAYS, INSTALLMENT, FACTOR, DAY_BASIS, FORMAPAGO"
                  " FROM MSP WHERE N_PRESTAMO = 'P-2021-001'");
  }
  // A right-to-left override in a loan's key, which the loan buffer cannot
  // hold: the loan cannot be loaded, and its row says so without it.
  sql.push_back("INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, F_INICIO, VALOR, PLAZO)"
                " VALUES ('1001', 'R\u202E21', 'LIBR', '2024-01-15', 1000000, 6)");
  const std::string db = demoDatabase(sql);
  const fs::path out = scratch() / "o";
  const Outcome r = printAll(db, out);
  EXPECT_EQ(r.status, 1) << r.describe();  // the loan that cannot be loaded

  const std::string text = readWholeFile(out / bulk::kManifestName);
  EXPECT_EQ(text.find("\u202E"), std::string::npos) << "a bidirectional override reached the manifest";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    // Each comma-separated cell (these hold no quotes or commas of their own).
    for (std::size_t cell = 0; cell <= line.size();) {
      const std::size_t comma = std::min(line.find(',', cell), line.size());
      const std::string value = line.substr(cell, comma - cell);
      const bool figure = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos &&
                          value.find('-', 1) == std::string::npos && value != "-";
      if (!value.empty() && !figure) {
        EXPECT_EQ(std::string("=+-@\t\r").find(value.front()), std::string::npos) << "cell " << value << " in " << line;
      }
      cell = comma + 1;
    }
  }
  EXPECT_NE(text.find("\r\n'=cmd|' /C calc'!A0,'+1,produced,,"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n'-2,'@x,produced,,'-2__x.pdf,"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n1001,R21,failed,"), std::string::npos) << text;

  // The next run reads the rows back under the loans' own codes: every
  // statement produced is kept with its row as it was.
  const Rows first = manifestOf(out);
  const Outcome rerun = printAll(db, out);
  EXPECT_EQ(rerun.status, 1) << rerun.describe();
  EXPECT_NE(rerun.out.find("0 producidos, " + std::to_string(kDemoLoans + std::size(hostile)) + " conservados"),
            std::string::npos)
      << rerun.out;
  for (const Hostile& h : hostile) {
    const payroll::data::LoanKey key{h.employee, h.loan};
    ASSERT_TRUE(first.contains(key)) << h.employee;
    EXPECT_EQ(manifestOf(out).at(key), first.at(key));
  }
}

}  // namespace
