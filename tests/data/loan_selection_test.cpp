// The loans a run of statements takes, on SQLite and on PostgreSQL: every
// loan, or those of an employee, a loan class or a payroll type, codes
// bound as parameters, the order the same on both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/data/loan_selection.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "tests/support/manifest_printers.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using data::LoanKey;
using lnstm::test::insertRecord;

class LoanSelection : public lnstm::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    employee("E1", "QUIN");
    employee("E2", "MENS");
    employee("O'Brien", "QUIN");
    loan("E1", "L-2", "LIBR");
    loan("E1", "L-1", "CALA");
    loan("E2", "L-1", "LIBR");
    loan("O'Brien", "X", "LIBR");
    loan("Zeta", "L-9", "LIBR");  // no such employee
    loan("a", "L-1", "LIBR");     // lower case after upper case, byte for byte
  }

  static void employee(const char* code, const char* type) {
    data::clear(File::EMP);
    payroll::EMP.CODE = code;
    payroll::EMP.TIPO_NOM = type;
    insertRecord(File::EMP);
  }
  static void loan(const char* employee, const char* number, const char* cls) {
    data::clear(File::MSP);
    payroll::MSP.EMPLEADO = employee;
    payroll::MSP.N_PRESTAMO = number;
    payroll::MSP.CLASE_PRE = cls;
    insertRecord(File::MSP);
  }
};

TEST_P(LoanSelection, SelectsByEveryFilterInByteOrder) {
  struct Case {
    const char* what;
    data::LoanFilter filter;
    std::vector<LoanKey> loans;
  };
  const Case cases[] = {
      {"every loan, the one without an employee too",
       {},
       {{"E1", "L-1"}, {"E1", "L-2"}, {"E2", "L-1"}, {"O'Brien", "X"}, {"Zeta", "L-9"}, {"a", "L-1"}}},
      {"one employee", {"E1", {}, {}}, {{"E1", "L-1"}, {"E1", "L-2"}}},
      {"one employee, trailing blanks aside", {"E1  ", {}, {}}, {{"E1", "L-1"}, {"E1", "L-2"}}},
      {"a class", {{}, "LIBR", {}}, {{"E1", "L-2"}, {"E2", "L-1"}, {"O'Brien", "X"}, {"Zeta", "L-9"}, {"a", "L-1"}}},
      {"a payroll type", {{}, {}, "QUIN"}, {{"E1", "L-1"}, {"E1", "L-2"}, {"O'Brien", "X"}}},
      {"all three at once", {"E1", "LIBR", "QUIN"}, {{"E1", "L-2"}}},
      {"a quote is a value like any other", {"O'Brien", {}, {}}, {{"O'Brien", "X"}}},
      {"what would be SQL is a value", {"E1' OR '1'='1", {}, {}}, {}},
      {"nothing matches", {{}, "NADA", {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const data::LoanSelection s = data::selectLoans(c.filter);
    ASSERT_TRUE(s.outcome.ok()) << s.outcome.message;
    EXPECT_EQ(s.loans, c.loans);
  }
}

TEST_P(LoanSelection, AFailureOfTheDatabaseIsToldNotAnEmptyList) {
  lnstm::test::executeSql("DROP TABLE EMP");
  const data::LoanSelection byType = data::selectLoans({{}, {}, "QUIN"});
  EXPECT_TRUE(byType.outcome.failed());
  EXPECT_NE(byType.outcome.message.find("al seleccionar los prestamos"), std::string::npos) << byType.outcome.message;
  EXPECT_TRUE(byType.loans.empty());

  data::close();
  EXPECT_TRUE(data::selectLoans({}).outcome.failed());
}

LNSTM_ENGINE_TESTS(LoanSelection);

}  // namespace
