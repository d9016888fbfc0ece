// Every way out of LNSTM: what the user sees, the response, the globals
// the call touches, and that the call state is released exactly once.
#include <gtest/gtest.h>

#include <QApplication>

#include <QTemporaryDir>
#include <functional>
#include <string>

#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/preview/print_preview.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/lnstm.h"
#include "statement/procedure/statement.h"
#include "tests/procedure/loan_fixture.h"

namespace {

using namespace payroll;
namespace data = payroll::data;

struct WayOut {
  const char* name;
  std::function<void()> arrange;  // run after the loan is in MSP
  std::string message;            // shown on standard error; empty: none
  std::uint8_t response;
  bool dateSet;                   // GLO.FECHA and GLO.HORA set by the call
  bool requestCleared;            // GlobalRequest set to 0
};

// A call in batch form on the fixture's loan, placed in MSP.
class BatchCall : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.createLoanDatabase();
    rt::setInteractive(false);
    payroll::setBatchDevice(payroll::DeviceChoice{});
    rt::setPreviewAnswer(false);
    fixture.loadLoan();
  }
  void TearDown() override {
    payroll::clearBatchDevice();
    rt::setStopAnswer(rt::StopAnswer::EndApplication);
  }
  testfixture::LoanDatabase fixture;
};

class WaysOut : public BatchCall, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, EndsAsTheProcedureRequires) {
  const WayOut& c = GetParam();
  c.arrange();
  GLO.FECHA = 12345;
  GLO.HORA = 678;
  GlobalRequest = 7;
  GlobalResponse = 9;
  const long createdBefore = lnstm::CallStateCounts::created;
  const long releasedBefore = lnstm::CallStateCounts::released;

  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();

  EXPECT_EQ(GlobalResponse, c.response);
  EXPECT_EQ(GlobalFault, CallFault::None);  // a miss is no failure of the database
  if (c.message.empty()) {
    EXPECT_EQ(shown, "");
  } else {
    EXPECT_EQ(shown, c.message + "\n");
  }
  if (c.dateSet) {
    EXPECT_EQ(GLO.FECHA, rt::today());
    EXPECT_NE(GLO.HORA, 678);
  } else {
    EXPECT_EQ(GLO.FECHA, 12345);
    EXPECT_EQ(GLO.HORA, 678);
  }
  EXPECT_EQ(GlobalRequest, c.requestCleared ? 0 : 7);
  EXPECT_EQ(lnstm::CallStateCounts::created - createdBefore, 1);
  EXPECT_EQ(lnstm::CallStateCounts::released - releasedBefore, 1);
}

void noChange() {}

INSTANTIATE_TEST_SUITE_P(
    Procedure, WaysOut,
    ::testing::Values(
        WayOut{"MissingClass", [] { MSP.CLASE_PRE = "ZZZZ"; }, "Clase de Prestamo no encontrado", 2, false, false},
        WayOut{"MissingEmployee", [] { MSP.EMPLEADO = "NOBODY"; }, "Empleado no localizado", 2, false, false},
        WayOut{"MissingPayrollType", [] { MSP.EMPLEADO = testfixture::kEmployeeWithoutPayrollType; },
               "Tipo de nomina no localizado", 2, false, false},
        // Only the first missing record in the order class, employee,
        // payroll type is reported.
        WayOut{"SeveralMissing", [] { MSP.CLASE_PRE = "ZZZZ"; MSP.EMPLEADO = "NOBODY"; },
               "Clase de Prestamo no encontrado", 2, false, false},
        WayOut{"MissingPaymentFormIsNoError", [] { MSP.FORMAPAGO = "NOPE"; }, "", 1, true, true},
        WayOut{"DeviceDialogAbandoned", [] { payroll::setBatchDevice(std::nullopt); }, "", 2, true, false},
        WayOut{"Produced", noChange, "", 1, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchCall, MissingPaymentFormLeavesItsBufferCleared) {
  MSP.FORMAPAGO = "NOPE";
  FPF.DESCRIPCION = "left over";
  lnstm::runStatement();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_TRUE(FPF.DESCRIPCION.blank());
  EXPECT_TRUE(FPF.CODE.blank());
}

TEST_F(BatchCall, LoanAndPageHeaderRecordsAreLeftAsTheyWere) {
  MAM.DESCRIPCION = "Nomina quincenal";
  const MSPRecord loanBefore = MSP;
  const MAMRecord mamBefore = MAM;
  lnstm::runStatement();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(std::memcmp(&loanBefore, &MSP, sizeof MSP), 0);
  EXPECT_EQ(std::memcmp(&mamBefore, &MAM, sizeof MAM), 0);
}

// A refused ledger statement with the user ending the application: the
// call state is gone before the application ends.
TEST(WaysOutDeathTest, EndingTheApplicationAtAStopReleasesTheCallFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testfixture::LoanDatabase fixture;
        fixture.createLoanDatabase();
        fixture.dropTable("LIB");
        rt::setInteractive(false);
        rt::setStopAnswer(rt::StopAnswer::EndApplication);
        payroll::setBatchDevice(payroll::DeviceChoice{});
        rt::setEndHandler([] {
          std::_Exit(lnstm::CallStateCounts::created == lnstm::CallStateCounts::released ? 3 : 4);
        });
        fixture.loadLoan();
        lnstm::runStatement();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(BatchCall, GoingOnAfterARefusedLedgerStatementStillProducesTheStatement) {
  fixture.dropTable("LIB");
  rt::setStopAnswer(rt::StopAnswer::Continue);
  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(GlobalFault, CallFault::None);
  EXPECT_NE(shown.find("LIB"), std::string::npos) << shown;
}

}  // namespace
