// The exit statuses of `lnstm print-all` and `lnstm print`, each outcome
// reached for real: a loan whose output base does not fit (1), Ctrl+C
// (130), a value its column cannot hold (5), a folder at a statement's
// file name (4), a missing loan class (2). When a run has several, the
// status is the first of 1, 130, 5, 4, 2, and the manifest tells each
// statement apart; `print` of one loan exits as `print-all` ends that loan,
// a refused SQL statement gone on from included. A FIFO at a statement's
// name fails that statement's output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/bulk/manifest.h"
#include "tests/faults/bulk_support.h"

namespace {

using namespace lnstm::faults;
namespace bulk = app::bulk;
using payroll::data::LoanKey;

// The documented order: the first that occurred in a run is its status.
const int kPrecedence[] = {1, 130, 5, 4, 2};

// A copy of the demo loan 1001/P-2021-001 under another loan number.
std::string copyOfDemoLoan(const std::string& employee, const std::string& loan, const std::string& loanClass = "CLASE_PRE") {
  return "INSERT INTO MSP SELECT '" + employee + "', '" + loan +
         "', DESCRIPCION, F_PRESTAMO, F_APROBADO, " + loanClass +
         ", F_INICIO, VALOR, DEBT_TOTAL, PAID_TOTAL, PLAZO, AMORTIZACION, INT_MODE, I, NONEXEMPT, INT_DAYS,"
         " INSTALLMENT, FACTOR, DAY_BASIS, FORMAPAGO FROM MSP WHERE N_PRESTAMO = 'P-2021-001'";
}

// The loans that bring each outcome about. They come first in the order
// of the loans (by employee, then loan number), so that with one thread
// they are done before an interruption.
const LoanKey kBaseTooLong{"00000000000000000001", "0-BASE-LARGA"};  // 20 and 12 characters
const LoanKey kValueRefused{"1001", "0B-VALOR"};
const LoanKey kOutputFails{"1001", "0C-SALIDA"};
const LoanKey kClassMissing{"1001", "0A-CLASE"};

// The output folder: 34 characters, so that the demo loans' bases fit the
// 60 of the device settings and the long codes' base does not.
fs::path outputFolder(const fs::path& scratch) { return scratch / "salida-de-estados"; }

struct Pair {
  int first, second;  // outcomes, in the documented order
};

void PrintTo(const Pair& p, std::ostream* out) { *out << p.first << "_" << p.second; }

std::vector<Pair> pairs() {
  std::vector<Pair> all;
  for (std::size_t i = 0; i < std::size(kPrecedence); ++i)
    for (std::size_t j = i + 1; j < std::size(kPrecedence); ++j) all.push_back({kPrecedence[i], kPrecedence[j]});
  return all;
}

class ExitStatusPrecedence : public BulkFaultTest, public ::testing::WithParamInterface<Pair> {
 protected:
  // What the database and the folder need for one outcome.
  void arrange(int outcome, std::vector<std::string>& sql, std::vector<LoanKey>& loans) {
    const fs::path out = outputFolder(scratch());
    switch (outcome) {
      case 1:
        sql.push_back(copyOfDemoLoan(kBaseTooLong.employee, kBaseTooLong.loan));
        loans.push_back(kBaseTooLong);
        break;
      case 130:
        // Loans enough after the others that Ctrl+C comes while some are left.
        for (int n = 1; n <= 150; ++n) sql.push_back(copyOfDemoLoan("1005", "Z-" + std::to_string(n)));
        break;
      case 5:
        sql.push_back(copyOfDemoLoan(kValueRefused.employee, kValueRefused.loan));
        sql.push_back("INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, CONCEPTO, VALOR, ESTADO, TIPO) VALUES ('" +
                      kValueRefused.employee + "', '" + kValueRefused.loan + "', '2021-02-28', 'K100', 'abc', 'A', 'C')");
        loans.push_back(kValueRefused);
        break;
      case 4:
        sql.push_back(copyOfDemoLoan(kOutputFails.employee, kOutputFails.loan));
        fs::create_directories(out / (kOutputFails.employee + "_" + kOutputFails.loan + ".pdf"));
        loans.push_back(kOutputFails);
        break;
      case 2:
        sql.push_back(copyOfDemoLoan(kClassMissing.employee, kClassMissing.loan, "'NOPE'"));
        loans.push_back(kClassMissing);
        break;
    }
  }
};

TEST_P(ExitStatusPrecedence, TheFirstOutcomeInTheOrderIsTheStatusAndTheManifestTellsEachApart) {
  const Pair p = GetParam();
  const fs::path out = outputFolder(scratch());
  fs::create_directories(out);
  std::vector<std::string> sql;
  std::vector<LoanKey> special;
  arrange(p.first, sql, special);
  arrange(p.second, sql, special);
  const std::string db = demoDatabase(sql);

  const bool interrupted = p.first == 130 || p.second == 130;
  Moment moment;
  if (interrupted)  // Ctrl+C once the manifest tells the other outcome
    moment = onceAfterAnEvent(
        out,
        [&] {
          const auto rows = bulk::loadManifest(out.string());
          return std::ranges::all_of(special, [&](const LoanKey& k) { return rows.contains(k); });
        },
        [](pid_t pid) { ::kill(pid, SIGINT); });
  const Outcome r = printAll(db, out, {"--jobs", interrupted ? "1" : "4"}, moment);
  ASSERT_TRUE(r.exited) << r.describe();
  EXPECT_EQ(r.status, p.first) << r.describe() << "; stdout: " << r.out;

  const auto rows = bulk::loadManifest(out.string());
  const auto expectRow = [&](const LoanKey& key, bulk::ManifestOutcome outcome, const std::string& says) {
    SCOPED_TRACE(key.employee + " " + key.loan);
    ASSERT_TRUE(rows.contains(key));
    EXPECT_EQ(rows.at(key).outcome, outcome);
    EXPECT_NE(rows.at(key).message.find(says), std::string::npos) << rows.at(key).message;
    EXPECT_EQ(rows.at(key).file, "");
  };
  for (const int outcome : {p.first, p.second}) {
    switch (outcome) {
      case 1: expectRow(kBaseTooLong, bulk::ManifestOutcome::Failed, "60"); break;
      case 130: EXPECT_NE(r.out.find("sin hacer (interrumpido)"), std::string::npos) << r.out; break;
      case 5: expectRow(kValueRefused, bulk::ManifestOutcome::Failed, "abc"); break;
      case 4: expectRow(kOutputFails, bulk::ManifestOutcome::Failed, "hay una carpeta con ese nombre"); break;
      case 2: expectRow(kClassMissing, bulk::ManifestOutcome::EndedEarly, "Clase de Prestamo no encontrado"); break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExitStatusPrecedence, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& tested) {
                           return "Status" + std::to_string(tested.param.first) + "_Before" +
                                  std::to_string(tested.param.second);
                         });

// A FIFO at a statement's name is no file to replace: that statement's
// output fails with the reason, the FIFO stays, nothing waits on it, and
// the other statements are produced.
TEST_F(BulkFaultTest, AFifoAtAStatementsNameFailsItsOutputAndStaysAFifo) {
  const std::string db = demoDatabase();
  const fs::path out = scratch() / "o";
  fs::create_directories(out);
  const fs::path fifo = out / "1003_P-2022-001.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome r = printAll(db, out);
  EXPECT_TRUE(r.exited && r.status == 4) << r.describe();
  EXPECT_TRUE(fs::is_fifo(fifo));
  const auto rows = bulk::loadManifest(out.string());
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& [key, row] : rows) {
    SCOPED_TRACE(key.employee + " " + key.loan);
    if (key.employee != "1003") {
      EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced);
      continue;
    }
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Failed);
    EXPECT_NE(row.message.find(fifo.string()), std::string::npos) << row.message;
    EXPECT_EQ(row.file, "");
  }
}

// ---------------------------------------------------------------------------
// `print` and `print-all` end the same loan with the same status.

struct SameLoanCase {
  std::string name;
  std::vector<std::string> damage;
  bool folderAtTheName;  // a folder where the statement's file goes
  int status;
};

void PrintTo(const SameLoanCase& c, std::ostream* out) { *out << c.name; }

class PrintAndPrintAll : public BulkFaultTest, public ::testing::WithParamInterface<SameLoanCase> {};

TEST_P(PrintAndPrintAll, ExitAlikeForTheSameLoan) {
  const SameLoanCase& c = GetParam();
  const LoanKey loan{"1003", "P-2022-001"};  // the employee's only loan
  const std::string db = demoDatabase(c.damage);
  const fs::path alone = scratch() / "uno" / "estado.pdf";
  const fs::path out = scratch() / "o";
  if (c.folderAtTheName) {
    fs::create_directories(alone);
    fs::create_directories(out / "1003_P-2022-001.pdf");
  }
  const Outcome printed =
      child_.run({"print", "--db", db, "--employee", loan.employee, "--loan", loan.loan, "--batch", "--dest", "Disco",
                  "--preview", "print", "--out", alone.string(), "--on-sql-error", "continue"});
  const Outcome all = printAll(db, out, {"--employee", loan.employee});
  EXPECT_TRUE(printed.exited && printed.status == c.status) << "print: " << printed.describe();
  EXPECT_TRUE(all.exited && all.status == c.status) << "print-all: " << all.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintAndPrintAll,
    ::testing::Values(SameLoanCase{"Produced", {}, false, 0},
                      SameLoanCase{"ClassMissing", {"UPDATE MSP SET CLASE_PRE = 'NOPE' WHERE EMPLEADO = '1003'"}, false, 2},
                      SameLoanCase{"OutputFolderAtTheName", {}, true, 4},
                      SameLoanCase{"LedgerTableGone", {"DROP TABLE LIB"}, false, 5},
                      SameLoanCase{"LedgerValueRefused",
                                   {"INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, CONCEPTO, VALOR, ESTADO, TIPO)"
                                    " VALUES ('1003', 'P-2022-001', '2022-05-31', 'K100', 'abc', 'A', 'C')"},
                                   false, 5}),
    [](const ::testing::TestParamInfo<SameLoanCase>& tested) { return tested.param.name; });

}  // namespace
