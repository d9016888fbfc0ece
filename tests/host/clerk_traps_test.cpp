// The command where a clerk's output could be lost without a word: what
// `print --batch` produces by default for each destination and what it
// says when it produces nothing, the loans' own default names (one loan's
// statement never replaces another's), a print-all selection that selects
// no loan, and a database file cut short.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/faults/statement_runs.h"
#include "tests/support/cups_server.h"
#include "tests/support/file_damage.h"

namespace {

namespace fs = std::filesystem;
using lnstm::faults::ChildRun;
using lnstm::faults::DemoLoan;
using lnstm::faults::endedWith;
using lnstm::faults::kOnePage;
using lnstm::faults::kTwoPages;
using lnstm::faults::Outcome;
using lnstm::faults::saysOneLine;

class ClerkTraps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.isValid());
    fs::copy_file(lnstm::faults::demoDatabase(), db());
  }
  fs::path at(const std::string& relative) const { return fs::path(scratch_.path().toStdString()) / relative; }
  std::string db() const { return at("demo.sqlite").string(); }
  fs::path home() const { return at("home"); }
  Outcome run(const std::vector<std::string>& args) { return child_.run(args); }
  static std::vector<std::string> print(const std::string& database, const DemoLoan& loan, const std::string& dest,
                                        const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"print", "--db", database, "--employee", loan.employee, "--loan", loan.loan,
                                  "--batch", "--dest", dest};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  QTemporaryDir scratch_{lnstm::faults::shortScratchTemplate()};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

// --batch produces what --dest names unless --preview leave is asked for;
// then one line says that nothing was produced. "MetaFile" exports its
// pages whatever the preview answers. "Impresora" has no print server
// here: that it tried to print shows as the printing's own failure.
TEST_F(ClerkTraps, BatchDefaultsProduceWhatTheDestinationNames) {
  struct Case {
    const char* dest;
    const char* preview;  // nullptr: --preview left out
    int status;
    bool written;                            // the PDF, or the index and its pages
    std::vector<std::string> said;           // one line holding these; empty: nothing said
  };
  const std::vector<Case> cases = {
      {"Disco", nullptr, 0, true, {}},
      {"Disco", "print", 0, true, {}},
      {"Disco", "leave", 0, false, {"^lnstm: ", "vista previa", "no se escribió el archivo PDF"}},
      {"MetaFile", nullptr, 0, true, {}},
      {"MetaFile", "leave", 0, true, {}},
      {"Impresora", nullptr, 4, false, {"^lnstm: ", "no_existe", "no se imprimió nada"}},
      {"Impresora", "print", 4, false, {"^lnstm: ", "no_existe", "no se imprimió nada"}},
      {"Impresora", "leave", 0, false, {"^lnstm: ", "vista previa", "no se imprimió nada"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dest) + " --preview " + (c.preview ? c.preview : "(left out)"));
    const fs::path out = at("salida" + std::to_string(++n) + (std::string(c.dest) == "Disco" ? ".pdf" : ""));
    std::vector<std::string> extra{"--out", out.string(), "--printer", "no_existe"};
    if (c.preview) extra.insert(extra.end(), {"--preview", c.preview});
    const Outcome r = run(print(db(), kTwoPages, c.dest, extra));
    EXPECT_TRUE(endedWith(r, c.status));
    if (c.said.empty()) EXPECT_EQ(r.err, "") << r.describe();
    else EXPECT_TRUE(saysOneLine(r, c.said));
    if (std::string(c.dest) == "MetaFile") {
      EXPECT_EQ(fs::exists(out.string() + ".wsy"), c.written);
      EXPECT_EQ(fs::exists(out.string() + "002.wmf"), c.written);
    } else {
      EXPECT_EQ(fs::exists(out), c.written);
    }
  }
}

// Without --out, each loan's statement goes to files of its own, named as
// print-all names them, in ~/lnstm or the remembered folder.
TEST_F(ClerkTraps, TwoLoansPrintedWithoutOutKeepTwoStatements) {
  for (const DemoLoan& loan : {kTwoPages, kOnePage}) {
    ASSERT_TRUE(endedWith(run(print(db(), loan, "Disco")), 0));
    ASSERT_TRUE(endedWith(run(print(db(), loan, "MetaFile")), 0));
  }
  const fs::path folder = home() / "lnstm";
  EXPECT_EQ(lnstm::test::pdfPageCount(folder / "1001_P-2021-001.pdf"), 2);
  EXPECT_EQ(lnstm::test::pdfPageCount(folder / "1003_P-2022-001.pdf"), 1);
  EXPECT_TRUE(fs::exists(folder / "1001_P-2021-001" / "estado.wsy"));
  EXPECT_TRUE(fs::exists(folder / "1001_P-2021-001" / "estado002.wmf"));
  EXPECT_TRUE(fs::exists(folder / "1003_P-2022-001" / "estado.wsy"));
  EXPECT_FALSE(fs::exists(folder / "1003_P-2022-001" / "estado002.wmf"));
  EXPECT_FALSE(fs::exists(folder / "estado.pdf"));
  EXPECT_FALSE(fs::exists(folder / "estado.wsy"));

  // The remembered folder, where the desk's settings put it.
  const fs::path remembered = at("recordada");
  child_.setEnv("XDG_CONFIG_HOME", at("config").string());
  fs::create_directories(at("config/lnstm"));
  lnstm::test::writeBytes(at("config/lnstm/lnstm.ini").string(), "[output]\nfolder=" + remembered.string() + "\n");
  ASSERT_TRUE(endedWith(run(print(db(), kOnePage, "Disco")), 0));
  EXPECT_EQ(lnstm::test::pdfPageCount(remembered / "1003_P-2022-001.pdf"), 1);
}

// A loan's own name that the 60 characters of the device settings cannot
// hold: the folder's common name, and a line saying so.
TEST_F(ClerkTraps, ALoansNameThatDoesNotFitFallsBackAndSaysSo) {
  const std::string folder = at("f").string() + std::string(60 - 11 - at("f").string().size(), 'x');
  child_.setEnv("XDG_CONFIG_HOME", at("config").string());
  fs::create_directories(at("config/lnstm"));
  lnstm::test::writeBytes(at("config/lnstm/lnstm.ini").string(), "[output]\nfolder=" + folder + "\n");
  ASSERT_EQ((folder + "/estado.pdf").size(), 60u);
  const Outcome r = run(print(db(), kTwoPages, "Disco"));
  EXPECT_TRUE(endedWith(r, 0));
  EXPECT_TRUE(saysOneLine(r, {"^lnstm: ", "1001_P-2021-001\\.pdf", "60 caracteres", "se usa \\S*/estado\\.pdf\\s*$"}));
  EXPECT_EQ(lnstm::test::pdfPageCount(folder + "/estado.pdf"), 2);
}

// A selection of print-all that selects no loan is told, with exit 1, and
// leaves no folder behind.
TEST_F(ClerkTraps, PrintAllSelectingNoLoanSaysSoAndFails) {
  const std::string empty = at("vacia.sqlite").string();
  ASSERT_TRUE(endedWith(run({"init-db", empty}), 0));
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> selection;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"no such employee", db(), {"--employee", "9999"}, {"ningún préstamo", "empleado '9999'"}},
      {"no such class", db(), {"--class", "ZZZZ"}, {"ningún préstamo", "clase 'ZZZZ'"}},
      {"nothing together", db(), {"--employee", "1001", "--payroll-type", "ZZ"},
       {"ningún préstamo", "empleado '1001'", "tipo de nómina 'ZZ'"}},
      {"no loans at all", empty, {}, {"no hay préstamos", "vacia\\.sqlite"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = at("lote" + std::to_string(++n));
    std::vector<std::string> args{"print-all", "--db", c.database, "--out-dir", out.string()};
    args.insert(args.end(), c.selection.begin(), c.selection.end());
    const Outcome r = run(args);
    EXPECT_TRUE(endedWith(r, 1));
    std::vector<std::string> said = c.said;
    said.insert(said.begin(), "^lnstm: ");
    EXPECT_TRUE(saysOneLine(r, said));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A SQLite file cut short (empty, inside its header, inside a page, half
// of it) is a damaged database: exit 5 and one line, for print and
// print-all alike, and nothing written.
TEST_F(ClerkTraps, ATruncatedDatabaseFileIsADataFailure) {
  const std::string whole = lnstm::test::bytesOf(db());
  ASSERT_GT(whole.size(), 3 * 4096u);
  for (const std::size_t length : {std::size_t{0}, std::size_t{50}, std::size_t{4096 + 1000}, whole.size() / 2}) {
    SCOPED_TRACE("cut at " + std::to_string(length) + " bytes");
    const std::string cut = at("cortada" + std::to_string(length) + ".sqlite").string();
    lnstm::test::writeBytes(cut, whole.substr(0, length));
    const fs::path pdf = at("cortada" + std::to_string(length) + ".pdf");
    const Outcome single = run(print(cut, kTwoPages, "Disco", {"--out", pdf.string()}));
    EXPECT_TRUE(endedWith(single, 5));
    EXPECT_TRUE(saysOneLine(single, {"^lnstm: "}));
    EXPECT_FALSE(fs::exists(pdf));
    const fs::path out = at("lote" + std::to_string(length));
    const Outcome bulk = run({"print-all", "--db", cut, "--out-dir", out.string()});
    EXPECT_TRUE(endedWith(bulk, 5));
    EXPECT_TRUE(saysOneLine(bulk, {"^lnstm: "}));
    EXPECT_EQ(lnstm::test::bytesOf(cut), whole.substr(0, length));  // read, never repaired or written
  }
}

}  // namespace
