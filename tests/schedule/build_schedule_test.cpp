// The generated schedule: the worked loan row by row, the installment
// dates on each basis, the ways a schedule ends, and the paid marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/progress/progress.h"
#include "statement/progress/progress_window.h"
#include "statement/schedule/schedule_terms.h"
#include "tests/schedule/schedule_fixture.h"

namespace {

using namespace schedulefixture;
using payroll::CMP;
using payroll::MSP;
using rt::DayNumber;

class BuildScheduleTest : public ExampleLoanTest {};

TEST_F(BuildScheduleTest, WorkedLoanGivesItsFirstFiveRowsExactly) {
  const std::vector<Row> rows = build();
  struct Expected {
    DayNumber date;
    std::int64_t interest, capital;
    double saldo;
    const char* pagado;
  };
  const Expected expected[] = {
      {day(2021, 1, 15), 10000, 90000, 910000, "!"},
      {day(2021, 1, 30), 9100, 90900, 819100, "!"},
      {day(2021, 2, 15), 8191, 91809, 727291, "!"},
      {day(2021, 2, 28), 7273, 92727, 634564, ""},
      {day(2021, 3, 15), 6346, 93654, 540910, ""},
  };
  ASSERT_GE(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].date, expected[i].date);
    EXPECT_EQ(rows[i].interest, expected[i].interest);
    EXPECT_EQ(rows[i].capital, expected[i].capital);
    EXPECT_DOUBLE_EQ(rows[i].saldo, expected[i].saldo);
    EXPECT_EQ(rows[i].pagado, expected[i].pagado);
    EXPECT_EQ(rows[i].insurance, 0);
    EXPECT_EQ(rows[i].concepto, "");
  }
  // The loan is paid off exactly: the capitals add up to the amount.
  std::int64_t capital = 0;
  for (const Row& r : rows) capital += r.capital;
  EXPECT_EQ(capital, 1000000);
  EXPECT_DOUBLE_EQ(rows.back().saldo, 0.0);
}

struct DateCase {
  const char* name;
  const char* basis;
  DayNumber start;
  std::int32_t period;
  std::vector<DayNumber> dates;  // the first installment dates
};

class InstallmentDates : public BuildScheduleTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(InstallmentDates, FollowTheBasisAndTheFebruaryRule) {
  const DateCase& c = GetParam();
  MSP.DAY_BASIS = c.basis;
  MSP.F_INICIO.setDayNumber(c.start);
  MSP.AMORTIZACION = c.period;
  const std::vector<DayNumber> dates = datesOf(build());
  ASSERT_GE(dates.size(), c.dates.size());
  EXPECT_EQ(std::vector<DayNumber>(dates.begin(), dates.begin() + static_cast<long>(c.dates.size())), c.dates);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, InstallmentDates,
    ::testing::Values(
        DateCase{"Commercial2021", "C", day(2021, 1, 15), 15,
                 {day(2021, 1, 15), day(2021, 1, 30), day(2021, 2, 15), day(2021, 2, 28), day(2021, 3, 15),
                  day(2021, 3, 30), day(2021, 4, 15), day(2021, 4, 30)}},
        DateCase{"CommercialLeapYear", "C", day(2024, 1, 15), 15,
                 {day(2024, 1, 15), day(2024, 1, 30), day(2024, 2, 15), day(2024, 2, 29), day(2024, 3, 15),
                  day(2024, 3, 30)}},
        DateCase{"Calendar", "J", day(2021, 1, 15), 15,
                 {day(2021, 1, 15), day(2021, 1, 30), day(2021, 2, 14), day(2021, 3, 1), day(2021, 3, 16),
                  day(2021, 3, 31)}},
        // Lower case: no month-end correction, yet the February rule holds.
        DateCase{"LowerCaseCommercial", "c", day(2021, 2, 15), 15,
                 {day(2021, 2, 15), day(2021, 2, 28), day(2021, 3, 17), day(2021, 4, 1)}},
        // Monthly on the commercial basis stays on its day of the month.
        DateCase{"MonthlyCommercial", "C", day(2021, 1, 15), 30,
                 {day(2021, 1, 15), day(2021, 2, 15), day(2021, 3, 15), day(2021, 4, 15), day(2021, 5, 15)}}),
    caseName<DateCase>);

TEST_F(BuildScheduleTest, PeriodOf256DaysKeepsOneDateAndStillEnds) {
  MSP.DAY_BASIS = "J";
  MSP.AMORTIZACION = 256;
  const std::vector<Row> rows = build();
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) EXPECT_EQ(r.date, day(2021, 1, 15));
  EXPECT_LT(rows.back().saldo, 0.5);
}

struct EndCase {
  const char* name;
  double valor;
  double installment;
  std::size_t rows;        // rows generated
  double lastSaldo;
};

class ScheduleEnds : public BuildScheduleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ScheduleEnds, WhenTheBalanceIsUsedUp) {
  const EndCase& c = GetParam();
  MSP.VALOR = c.valor;
  MSP.INSTALLMENT = c.installment;
  const std::vector<Row> rows = build();
  ASSERT_EQ(rows.size(), c.rows);
  if (!rows.empty()) {
    EXPECT_NEAR(rows.back().saldo, c.lastSaldo, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, ScheduleEnds,
    ::testing::Values(EndCase{"NoInstallment", 1000000, 0, 0, 0}, EndCase{"NoAmount", 0, 100000, 0, 0},
                      EndCase{"NegativeAmount", -500, 100000, 0, 0},
                      // The interest (10,000) takes the whole installment:
                      // the installment takes the whole balance.
                      EndCase{"InterestAboveInstallment", 1000000, 10000, 1, 0},
                      // Only 0.3 above its interest: a capital that stores
                      // as 0 would repeat for ever; it takes the balance.
                      EndCase{"CapitalUnderHalfAUnit", 1000000, 10000.3, 1, 0},
                      // A remainder under half a unit is no further
                      // installment.
                      EndCase{"FractionLeftOver", 100000.3, 100000, 2, 0.3}),
    caseName<EndCase>);

struct RefusedCase {
  const char* name;
  double valor, installment;
  std::int32_t period;
  std::string_view message;
};

class RefusedTerms : public BuildScheduleTest, public ::testing::WithParamInterface<RefusedCase> {};

// Absurd terms end the call with a message rather than hold the screen for
// hours or print a schedule cut short.
TEST_P(RefusedTerms, EndTheCallWithAMessage) {
  const RefusedCase& c = GetParam();
  MSP.VALOR = c.valor;
  MSP.INSTALLMENT = c.installment;
  MSP.AMORTIZACION = c.period;
  MSP.DAY_BASIS = "J";
  CMP.INT_CONCEPT = "";
  payroll::GlobalResponse = 9;
  const rt::ThreadMessages said;
  EXPECT_THROW(build(), lnstm::ExitStatementSignal);
  const std::string shown = said.text();
  EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
  EXPECT_EQ(payroll::GlobalResponse, 2);
  EXPECT_EQ(statement->schedule().lines().records(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, RefusedTerms,
    ::testing::Values(
        RefusedCase{"TinyInstallmentOnAHugeLoan", 1.0e9, 1.0, 15, lnstm::schedule::kTooManyInstallmentsMessage},
        // Keys of seven digits would sort before the first installment.
        RefusedCase{"DatesBeyondTheCalendar", 1.0e9, 2.0e5, 255, lnstm::schedule::kDateBeyondCalendarMessage}),
    caseName<RefusedCase>);

// The balance comes down to the future amounts still to come plus a
// fraction; on a period of 0 days they never fall due.
TEST_F(BuildScheduleTest, FractionAbovePendingAmountsStillEnds) {
  MSP.VALOR = 1000000.3;
  MSP.DAY_BASIS = "J";
  MSP.AMORTIZACION = 256;
  addMovement({.date = day(2030, 1, 1), .valor = 500000});
  const std::vector<Row> rows = build();
  ASSERT_GE(rows.size(), 2u);
  const Row& last = rows[rows.size() - 2];  // the ledger row of 2030 is last
  EXPECT_EQ(last.date, day(2021, 1, 15));
  EXPECT_NEAR(last.saldo, 0.3, 1e-6);
}

TEST_F(BuildScheduleTest, TheLimitLetsALongRealScheduleThrough) {
  // About 2,000 installments: a long loan, well inside the limit.
  MSP.VALOR = 2.0e6;
  MSP.INSTALLMENT = 1000.0;
  CMP.INT_CONCEPT = "";
  const std::vector<Row> rows = build();
  EXPECT_EQ(rows.size(), 2000u);
  EXPECT_DOUBLE_EQ(rows.back().saldo, 0.0);
}

TEST_F(BuildScheduleTest, RecordedBalanceOfZeroMarksEveryRowPaid) {
  MSP.DEBT_TOTAL = 0;
  const std::vector<Row> rows = build();
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) EXPECT_EQ(r.pagado, "!");
}

TEST_F(BuildScheduleTest, FutureAmountsAboveTheBalanceEndTheSchedule) {
  addMovement({.date = day(2030, 1, 1), .valor = 2000000});
  const std::vector<Row> rows = build();
  ASSERT_EQ(rows.size(), 2u);  // the first installment, then the ledger row
  EXPECT_EQ(rows[0].date, day(2021, 1, 15));
  EXPECT_EQ(rows[0].capital, 1000000);
  EXPECT_DOUBLE_EQ(rows[0].saldo, 0.0);
  EXPECT_EQ(rows[1].date, day(2030, 1, 1));
}

TEST_F(BuildScheduleTest, DueAmountsThatClearTheBalanceInModeAInsertNoRow) {
  MSP.INT_MODE = "A";
  addMovement({.date = day(2021, 1, 15), .valor = 1000000});
  const std::vector<Row> rows = build();
  ASSERT_EQ(rows.size(), 1u);  // the ledger row alone
  EXPECT_EQ(rows[0].capital, 1000000);
  EXPECT_EQ(rows[0].concepto, "CAP");
}

TEST_F(BuildScheduleTest, GeneratedRowGoesAfterTheLedgerRowOfItsDate) {
  addMovement({.date = day(2021, 1, 30), .valor = 5000, .concepto = "ABO"});
  const std::vector<Row> rows = build();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].date, day(2021, 1, 30));
  EXPECT_EQ(rows[1].concepto, "ABO");
  EXPECT_EQ(rows[1].capital, 5000);
  EXPECT_EQ(rows[2].date, day(2021, 1, 30));
  EXPECT_EQ(rows[2].concepto, "");
  // The 5,000 falls due at the 30 January installment; mode "V" takes the
  // interest on the balance before it.
  EXPECT_EQ(rows[2].interest, 9100);
  EXPECT_DOUBLE_EQ(rows[2].saldo, 1000000 - 90000 - 5000 - 90900);
}

TEST_F(BuildScheduleTest, ProgressCountsEveryPassWithTheScheduleTitle) {
  const std::vector<Row> rows = build();
  // One step per installment, and one for the pass that finds the
  // balance used up.
  EXPECT_EQ(statement->progress().locals().RECS_CYCLE, static_cast<std::int32_t>(rows.size()) + 1);
  EXPECT_EQ(statement->progress().window().title(), lnstm::phase_titles::kSchedule);
}

}  // namespace

int main(int argc, char** argv) { return schedulefixture::runTests(argc, argv); }
