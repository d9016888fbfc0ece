// `lnstm print --batch --dest Disco` on the example loan with absurd terms:
// an amount that its column or its total cannot hold (a rate of 1e15, a
// loan of 1e300, an insurance whose factors overflow to infinity, a ledger
// movement or a deduction beyond eleven digits, a total beyond its
// picture) ends the run with exit 5 and one line on standard error naming
// the amount, the loan and the value, and the earlier PDF stays as it
// was. A large amount that every column and total holds prints as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <string>

#include "programs/host/options.h"
#include "payroll/data/data_library.h"
#include "runtime/text/codepage.h"
#include "tests/support/command_run.h"
#include "tests/support/cups_server.h"
#include "tests/support/example_loan.h"

namespace {

namespace data = payroll::data;
using lnstm::test::day;
using lnstm::test::ExampleLoan;

const QByteArray kEarlierPdf = "%PDF-1.4 the statement of an earlier run\n";

// The example loan, changed by the case, with its ledger, calendar and
// deductions, in a SQLite file of its own.
void writeDatabase(const std::string& path, const std::function<void(ExampleLoan&)>& change) {
  data::open(path);
  data::createSchema();
  ExampleLoan example = lnstm::test::exampleLoan();
  change(example);
  lnstm::test::insertIntoDatabase(example);
  data::close();
}

// A change that writes the ledger or the deductions: made while the
// database is open.
void withOpenDatabase(const std::string& path, const std::function<void()>& write) {
  data::open(path);
  write();
  data::close();
}

class AbsurdAmounts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("salida"));
    QFile earlier(pdf());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(kEarlierPdf);
  }
  QString db() const { return dir.filePath("nomina.sqlite"); }
  QString pdf() const { return dir.filePath("salida/estado.pdf"); }
  lnstm::test::CommandOutcome print() const {
    const QStringList args{"print",   "--db",      db(),    "--employee", lnstm::test::kExampleEmployee,
                           "--loan",  lnstm::test::kExampleLoanNumber, "--batch", "--dest", "Disco",
                           "--preview", "print", "--out", pdf()};
    return lnstm::test::finishCommand(*lnstm::test::startCommand(args));
  }
  QStringList outputFolder() const { return QDir(dir.filePath("salida")).entryList(QDir::Files | QDir::Hidden); }
  QByteArray pdfBytes() const {
    QFile file(pdf());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
};

void bearInsurance(ExampleLoan& e) {
  e.loanClass.INS_CONCEPT = "SEG";
  e.loan.FACTOR = 0.5;
  e.payrollType.INS_DIVISOR = 4;
  e.payrollType.INS_FACTOR_A = 1e308;
  e.payrollType.INS_FACTOR_B = 2;
}

TEST_F(AbsurdAmounts, AreRefusedNamingLoanAndValueAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(ExampleLoan&)> terms;
    std::function<void()> records;  // ledger, calendar, deductions
    std::string refused;            // the amount and the value
  };
  const auto none = [] {};
  const auto same = [](ExampleLoan&) {};
  const std::string ofTheLoan = " (empleado E100, prestamo L-1): ";
  const Case cases[] = {
      {"rate of 1e15", [](ExampleLoan& e) { e.loan.I = 1e15; }, none,
       "el interes de la cuota del 15.01.2021" + ofTheLoan +
           "'416666666666667000' no cabe en las 11 cifras de su columna"},
      {"loan amount of 1e300", [](ExampleLoan& e) { e.loan.VALOR = 1e300; }, none,
       "el interes de la cuota del 15.01.2021" + ofTheLoan + "'1e+298' no cabe en las 11 cifras de su columna"},
      {"insurance overflowing to infinity", bearInsurance, none,
       "el seguro de la cuota del 15.01.2021" + ofTheLoan + "'inf' no es un numero finito"},
      {"ledger amount beyond eleven digits", same,
       [] { lnstm::test::addMovement({.date = day(2021, 1, 1), .valor = 1e12}); },
       "LIB.VALOR" + ofTheLoan + "'1000000000000' no cabe en las 11 cifras de su columna"},
      {"deduction beyond eleven digits", same,
       [] {
         lnstm::test::addPeriod("2021", "01", "2", day(2021, 1, 16), day(2021, 1, 31));
         lnstm::test::addDeduction({"2021", "01", "2", 150000, 0, 5e11});
       },
       "el interes de la cuota del 30.01.2021" + ofTheLoan + "'500000000000' no cabe en las 11 cifras de su columna"},
      {"interest total beyond its picture", same,
       [] {
         lnstm::test::addMovement({.date = day(2030, 1, 1), .tipo = "I", .valor = 60000000000});
         lnstm::test::addMovement({.date = day(2030, 1, 2), .tipo = "I", .valor = 60000000000});
       },
       "el total de intereses" + ofTheLoan + "'120000010000' no cabe en las 11 posiciones en que se imprime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(db());
    writeDatabase(db().toStdString(), c.terms);
    withOpenDatabase(db().toStdString(), c.records);
    const lnstm::test::CommandOutcome r = print();
    EXPECT_EQ(r.status, host::kExitDataFailure) << r.err.toStdString();
    EXPECT_EQ(r.err.toStdString(), "lnstm: Valor no valido en " + c.refused + "\n");
    EXPECT_EQ(outputFolder(), QStringList{"estado.pdf"}) << "no temporary file is left";
    EXPECT_EQ(pdfBytes(), kEarlierPdf) << "the earlier statement stays as it was";
  }
}

// 90,000,000,000 in three installments of 30,000,000,000 at 1 % an
// installment: every line and total within its column and picture, some
// shown without their thousands separators, none as "#". (The exempt value
// has a picture of nine positions only: the loan's non-exempt part keeps it
// within them.)
TEST_F(AbsurdAmounts, ALargeAmountThatEveryColumnHoldsPrintsAsItIs) {
  writeDatabase(db().toStdString(), [](ExampleLoan& e) {
    e.loan.VALOR = 90000000000.0;
    e.loan.INSTALLMENT = 30000000000.0;
    e.loan.NONEXEMPT = 89999500000.0;
  });
  const lnstm::test::CommandOutcome r = print();
  ASSERT_EQ(r.status, host::kExitProduced) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  const std::string text = lnstm::test::pdfText(pdf().toStdString());
  for (const char* figure : {"91842330900",   // the amount to pay and the installments' total
                             "90000000000",   // the capital's total
                             "1842330900",    // the interest's total
                             "29100000000", "900,000,000", "60900000000",  // the first line
                             "1824090000", "18,240,900"})                   // the last
    EXPECT_NE(text.find(figure), std::string::npos) << figure << " in " << text;
  EXPECT_EQ(text.find('#'), std::string::npos) << text;
}

}  // namespace
