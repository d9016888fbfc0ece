// The module as a host sees it: one exported procedure, and calls on two
// threads at once that each work on their own thread's records.
#include <gtest/gtest.h>

#include <QApplication>

#include <QProcess>
#include <QStringList>
#include <string>
#include <thread>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/libraries/print_setup.h"
#include "payroll_data/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/lnstm.h"
#include "tests/procedure/loan_fixture.h"

namespace {

TEST(Module, ExportsLnstmAndNothingElseOfItsOwn) {
  QProcess nm;
  nm.start("nm", {"-D", "--defined-only", QStringLiteral(LNSTM_BINARY_DIR "/lib/liblnstm.so")});
  ASSERT_TRUE(nm.waitForFinished(30000));
  ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
  QStringList symbols;
  for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    symbols << line.section(' ', -1);
  EXPECT_EQ(symbols, QStringList{"LNSTM"});
}

struct ThreadOutcome {
  std::uint8_t response = 0;
  std::string employee;
  std::string payrollType;
  std::string error;
};

ThreadOutcome printOnThread(const std::string& db, const char* employee, const char* loan) {
  ThreadOutcome out;
  try {
    namespace data = payroll::data;
    data::open(db);
    data::clear(data::File::MSP);
    payroll::MSP.EMPLEADO = employee;
    payroll::MSP.N_PRESTAMO = loan;
    lnstm::test::require(data::fetch(data::Key::MSPLLAVE));
    lnstm::runStatement();
    out.response = payroll::GlobalResponse;
    out.employee = payroll::EMP.CODE.str();
    out.payrollType = payroll::TNM.CODE.str();
    data::close();
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

TEST(Module, TwoThreadsPrintTwoLoansAtOnceEachWithItsOwnLookups) {
  testfixture::LoanDatabase fixture;
  fixture.createLoanDatabase();
  namespace data = payroll::data;
  // A second employee with a loan of its own, on a payroll type of its own.
  data::clear(data::File::TNM);
  payroll::TNM.CODE = "MENS";
  payroll::TNM.INS_DIVISOR = 1.0;
  lnstm::test::insertRecord(data::File::TNM);
  data::clear(data::File::EMP);
  payroll::EMP.CODE = "E300";
  payroll::EMP.SURNAMES = "Garc\xED" "a";
  payroll::EMP.NAMES = "Bego\xF1" "a";
  payroll::EMP.TIPO_NOM = "MENS";
  payroll::EMP.CLASE_NOM = "01";
  lnstm::test::insertRecord(data::File::EMP);
  fixture.loadLoan();
  payroll::MSP.EMPLEADO = "E300";
  payroll::MSP.N_PRESTAMO = "L-2";
  lnstm::test::insertRecord(data::File::MSP);
  data::close();

  rt::setInteractive(false);
  payroll::setBatchDevice(payroll::DeviceChoice{});
  rt::setPreviewAnswer(false);

  ThreadOutcome first, second;
  std::thread a([&] { first = printOnThread(fixture.path(), testfixture::kEmployee, testfixture::kLoan); });
  std::thread b([&] { second = printOnThread(fixture.path(), "E300", "L-2"); });
  a.join();
  b.join();

  EXPECT_EQ(first.error, "");
  EXPECT_EQ(second.error, "");
  EXPECT_EQ(first.response, 1);
  EXPECT_EQ(second.response, 1);
  EXPECT_EQ(first.employee, testfixture::kEmployee);
  EXPECT_EQ(first.payrollType, "QUIN");
  EXPECT_EQ(second.employee, "E300");
  EXPECT_EQ(second.payrollType, "MENS");
  payroll::clearBatchDevice();
}

}  // namespace
