// The sample database on both engines: the documented loan and everything
// its statement looks up is there, and the payroll calendars cover every
// day of 2020-2030 exactly once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>
#include <string>
#include <utility>

#include "payroll/data/demo.h"
#include "payroll/data/data_library.h"
#include "payroll/utility/utility_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using data::Key;

class Demo : public lnstm::test::EngineTest {};

void expectFound(Key key) {
  const data::Outcome found = data::fetch(key);
  EXPECT_TRUE(found.ok()) << found.message;
}

TEST_P(Demo, TheDemoLoanAndItsLookupsAreThere) {
  payroll::demo::createDemo();

  data::clear(File::MSP);
  payroll::MSP.EMPLEADO = payroll::demo::kDemoEmployee;
  payroll::MSP.N_PRESTAMO = payroll::demo::kDemoLoan;
  expectFound(Key::MSPLLAVE);
  EXPECT_EQ(double(payroll::MSP.VALOR), 3000000.0);

  data::clear(File::MAM);
  payroll::MAM.CODE = payroll::demo::kDemoCompany;
  expectFound(Key::MAMLLAVE);

  const payroll::MSPRecord loan = payroll::MSP;
  data::clear(File::CMP);
  payroll::CMP.CODE = loan.CLASE_PRE.view();
  expectFound(Key::CMPLLAVE);
  data::clear(File::EMP);
  payroll::EMP.CODE = loan.EMPLEADO.view();
  expectFound(Key::EMPLLAVE);
  EXPECT_EQ(rt::toUtf8(payroll::EMP.SURNAMES.str()), "Muñoz Peña");
  data::clear(File::TNM);
  payroll::TNM.CODE = payroll::EMP.TIPO_NOM.view();
  expectFound(Key::TNMLLAVE);
  EXPECT_NE(double(payroll::TNM.INS_DIVISOR), 0.0);
  data::clear(File::FPF);
  payroll::FPF.CODE = loan.FORMAPAGO.view();
  expectFound(Key::FPFLLAVE);

  const data::Outcome ledger = data::setSql(File::LIB, "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " + payroll::FNSQLFMT(loan.EMPLEADO) +
                              " AND  LIB.N_PRESTAMO = " + payroll::FNSQLFMT(loan.N_PRESTAMO) +
                              " ORDER BY LIB.FECHA");
  ASSERT_TRUE(ledger.ok()) << ledger.message;
  int movements = 0;
  while (data::next(File::LIB).ok()) {
    ++movements;
    if (payroll::LIB.ESTADO.blank()) continue;
    data::clear(File::CPT);
    payroll::CPT.CODE = payroll::LIB.CONCEPTO.view().substr(0, 4);
    expectFound(Key::CPTLLAVE);
  }
  EXPECT_GT(movements, 5);
}

TEST_P(Demo, CalendarsCoverEveryDayOnceForEachPayrollTypeAndClass) {
  payroll::demo::createDemo();
  const data::Outcome calendars = data::setSql(File::CPR, "SELECT * FROM CPR ORDER BY TIPO_NOM, CLASE_NOM, F_INICIAL");
  ASSERT_TRUE(calendars.ok()) << calendars.message;
  // Next uncovered day per calendar.
  std::map<std::pair<std::string, std::string>, rt::DayNumber> nextDay;
  data::Outcome row;
  while ((row = data::next(File::CPR)).ok()) {
    const auto calendar = std::make_pair(payroll::CPR.TIPO_NOM.str(), payroll::CPR.CLASE_NOM.str());
    const rt::DayNumber first = payroll::CPR.F_INICIAL.dayNumber();
    const rt::DayNumber last = payroll::CPR.F_FINAL.dayNumber();
    auto [it, fresh] = nextDay.try_emplace(calendar, rt::dayNumber(1, 1, 2020));
    ASSERT_EQ(first, it->second) << calendar.first << "/" << calendar.second;
    ASSERT_LE(first, last);
    EXPECT_EQ(payroll::CPR.Ano.str(), std::to_string(rt::yearOf(first)));
    EXPECT_EQ(rt::monthOf(first), rt::monthOf(last));
    it->second = last + 1;
  }
  EXPECT_TRUE(row.missing()) << row.message;
  const std::map<std::pair<std::string, std::string>, rt::DayNumber> expected = {
      {{"MENS", "01"}, rt::dayNumber(1, 1, 2031)},
      {{"QUIN", "01"}, rt::dayNumber(1, 1, 2031)},
      {{"QUIN", "02"}, rt::dayNumber(1, 1, 2031)},
  };
  EXPECT_EQ(nextDay, expected);
}

LNSTM_ENGINE_TESTS(Demo);

}  // namespace
