// Amounts the schedule's columns cannot hold: a generated installment's
// interest, capital or insurance beyond the eleven digits of its column
// or not a finite number, a ledger movement or a date's future amount
// beyond them, payroll's deduction beyond the fifteen digits of its
// fields. Each refuses the loan with a message naming the amount, the
// loan and the value, as a data failure; an amount at the edge of its
// column is still scheduled as it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "tests/schedule/schedule_fixture.h"

namespace {

using namespace schedulefixture;
using payroll::CMP;
using payroll::MSP;
using payroll::TNM;

struct AmountCase {
  const char* name;
  std::function<void()> terms;  // changes the example loan
  // The message's amount and value; empty when the schedule is built.
  std::string refused;
};

class Amounts : public ExampleLoanTest, public ::testing::WithParamInterface<AmountCase> {};

const rt::DayNumber kJan1 = day(2021, 1, 1);

void bearInsurance(double factorA, double factorB) {
  CMP.INS_CONCEPT = "SEG";
  MSP.FACTOR = 0.5;
  TNM.INS_DIVISOR = 4;
  TNM.INS_FACTOR_A = factorA;
  TNM.INS_FACTOR_B = factorB;
}

// A deduction with capital in the period of the second installment
// (30 January).
void deductInSecondPeriod(double gross, double interest) {
  addPeriod("2021", "01", "2", day(2021, 1, 16), day(2021, 1, 31));
  addDeduction({"2021", "01", "2", gross, 0, interest});
}

TEST_P(Amounts, BeyondTheirColumnRefuseTheLoan) {
  const AmountCase& c = GetParam();
  c.terms();
  payroll::GlobalFault = payroll::CallFault::None;
  const rt::ThreadMessages said;
  bool ended = false;
  std::vector<Row> rows;
  try {
    rows = build();
  } catch (const lnstm::ExitStatementSignal&) {
    ended = true;
  }
  if (c.refused.empty()) {
    EXPECT_FALSE(ended) << said.text();
    EXPECT_FALSE(rows.empty());
    return;
  }
  ASSERT_TRUE(ended) << "scheduled although " << c.refused;
  EXPECT_EQ(payroll::GlobalFault, payroll::CallFault::Data);
  EXPECT_EQ(said.text(), "Valor no valido en " + c.refused + "\n");
  EXPECT_EQ(statement->schedule().lines().records(), 0u) << "nothing of the schedule is left to print";
}

// A rate per installment of 0.01 on 1,000,000 unless the case says
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Terms, Amounts,
    ::testing::Values(
        AmountCase{"RateOf1e15", [] { MSP.I = 1e15; },
                   "el interes de la cuota del 15.01.2021 (empleado E100, prestamo L-1): '416666666666667000' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"RateOf1e300", [] { MSP.I = 1e300; },
                   "el interes de la cuota del 15.01.2021 (empleado E100, prestamo L-1): '4.16666666666667e+302' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"RateOverflowingToInfinity", [] { MSP.I = 1.7e308; MSP.INT_DAYS = 1000000; },
                   "el interes de la cuota del 15.01.2021 (empleado E100, prestamo L-1): 'inf' "
                   "no es un numero finito"},
        AmountCase{"LoanAmountOf1e300", [] { MSP.VALOR = 1e300; },
                   "el interes de la cuota del 15.01.2021 (empleado E100, prestamo L-1): '1e+298' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"CapitalOf1e300WithoutInterest",
                   [] {
                     CMP.INT_CONCEPT = "";
                     MSP.VALOR = 1e300;
                     MSP.INSTALLMENT = 1e300;
                   },
                   "el capital de la cuota del 15.01.2021 (empleado E100, prestamo L-1): '1e+300' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"InsuranceOverflowingToInfinity", [] { bearInsurance(1e308, 2); },
                   "el seguro de la cuota del 15.01.2021 (empleado E100, prestamo L-1): 'inf' "
                   "no es un numero finito"},
        AmountCase{"InsuranceBeyondElevenDigits", [] { bearInsurance(1e12, 2); },
                   "el seguro de la cuota del 15.01.2021 (empleado E100, prestamo L-1): '2500000000000' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"InfiniteInsuranceOfALoanAtTheFloorBearsNone",
                   [] {
                     bearInsurance(1e308, 2);
                     CMP.INS_FLOOR = MSP.VALOR;
                   },
                   ""},
        AmountCase{"LedgerAmountBeyondElevenDigits", [] { addMovement({.date = kJan1, .valor = 1e12}); },
                   "LIB.VALOR (empleado E100, prestamo L-1): '1000000000000' no cabe en las 11 cifras de su columna"},
        AmountCase{"LedgerAmountOfAnotherKind", [] { addMovement({.date = kJan1, .tipo = "X", .valor = -1e12}); },
                   "LIB.VALOR (empleado E100, prestamo L-1): '-1000000000000' no cabe en las 11 cifras de su columna"},
        AmountCase{"LedgerAmountRoundingBeyondElevenDigits",
                   [] { addMovement({.date = kJan1, .tipo = "I", .valor = 99999999999.5}); },
                   "LIB.VALOR (empleado E100, prestamo L-1): '100000000000' no cabe en las 11 cifras de su columna"},
        AmountCase{"LedgerAlternateValue", [] { addMovement({.date = kJan1, .valor = 5, .valorAlt = 2e11}); },
                   "LIB.VALOR_ALT (empleado E100, prestamo L-1): '200000000000' no cabe en las 11 cifras de su "
                   "columna"},
        AmountCase{"LedgerValueP", [] { addMovement({.date = kJan1, .valor = 5, .valPor = "P", .valorP = 1e11}); },
                   "LIB.VALOR_P (empleado E100, prestamo L-1): '100000000000' no cabe en las 11 cifras de su columna"},
        AmountCase{"MovementsOfOneDateBeyondTheirColumn",
                   [] {
                     addMovement({.date = kJan1, .tipo = "C", .valor = 60000000000});
                     addMovement({.date = kJan1, .tipo = "I", .valor = 60000000000});
                   },
                   "los movimientos del libro del 01.01.2021 (empleado E100, prestamo L-1): '120000000000' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"DeductedInterestBeyondElevenDigits", [] { deductInSecondPeriod(150000, 5e11); },
                   "el interes de la cuota del 30.01.2021 (empleado E100, prestamo L-1): '500000000000' "
                   "no cabe en las 11 cifras de su columna"},
        AmountCase{"DeductedInterestBeyondFifteenDigits", [] { deductInSecondPeriod(150000, 1e16); },
                   "PCD.INTEREST (empleado E100, prestamo L-1): '10000000000000000' "
                   "no cabe en las 15 cifras de su columna"},
        AmountCase{"DeductedCapitalBeyondFifteenDigits", [] { deductInSecondPeriod(1e16, 7777); },
                   "PCD.CAPITAL_GROSS - PCD.CAPITAL_OFFSET (empleado E100, prestamo L-1): '10000000000000000' "
                   "no cabe en las 15 cifras de su columna"},
        AmountCase{"LedgerAmountsWithinTheirColumnAreScheduled",
                   [] { addMovement({.date = kJan1, .tipo = "I", .valor = 99999999999.4}); }, ""}),
    caseName<AmountCase>);

// At the edge of their columns the amounts are stored as they are.
TEST_F(ExampleLoanTest, LedgerAmountsAtTheEdgeOfTheirColumnAreStoredWhole) {
  addMovement({.date = kJan1, .tipo = "I", .valor = 99999999999.4});
  addMovement({.date = day(2021, 1, 2), .tipo = "S", .valor = -99999999999});
  const std::vector<Row> rows = build();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].interest, 99999999999);
  EXPECT_EQ(rows[1].insurance, -99999999999);
  EXPECT_EQ(rows[2].interest, 10000) << "the two amounts, due together, cancel out";
}

// A deducted capital beyond the line's column never reaches it: the
// installment takes the balance.
TEST_F(ExampleLoanTest, ADeductedCapitalBeyondElevenDigitsTakesTheBalance) {
  deductInSecondPeriod(5e11, 7777);
  const std::vector<Row> rows = build();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].interest, 7777);
  EXPECT_EQ(rows[1].capital, 910000);
  EXPECT_EQ(rows[1].saldo, 0);
}

}  // namespace

int main(int argc, char** argv) { return schedulefixture::runTests(argc, argv); }
