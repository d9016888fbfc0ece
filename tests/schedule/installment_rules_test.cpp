// The rules of one installment: interest by mode and day-count basis,
// insurance, payroll's deduction for the period, and the calendar rules.
// Terms that give an amount beyond its column (a rate of 1e300, factors
// whose product is infinite) are refused: unheld_amounts_test.cpp.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/schedule/schedule_queries.h"
#include "statement/schedule/schedule_terms.h"
#include "tests/schedule/schedule_fixture.h"

namespace {

using namespace schedulefixture;
using payroll::CMP;
using payroll::MSP;
using payroll::TNM;
using rt::DayNumber;

// Runs the schedule generator on the example loan and checks the amounts and dates that the rules
// of a single installment give. Each fixture test changes the shared loan, class or payroll
// records, then builds, because the build takes its terms from those records; the tests read the
// resulting rows by position, ledger rows included. Payroll calendar periods and deductions come
// through the test database, and a deduction can take the place of the computed interest and
// capital. The last tests call the day and rate functions directly, with no loan and no database.
class RulesFixture : public ExampleLoanTest {};

// The two amounts go together: the capital is what the installment of 100,000 leaves after the
// interest, so 9,600 of interest goes with 90,400 of capital.
struct InterestCase {
  const char* name;
  const char* mode;
  const char* basis;
  double rate;
  std::int64_t interest, capital;
};

// WithParamInterface is added to the fixture instead of deriving from TestWithParam, because the
// fixture is already a gtest Test and a second Test base would make the class ambiguous.
class Interest : public RulesFixture, public ::testing::WithParamInterface<InterestCase> {};

// 500,000 with 20,000 of ledger amounts falling due at the first
// installment, 30 interest days.
TEST_P(Interest, FollowsTheModeAndTheBasis) {
  const InterestCase& c = GetParam();
  MSP.VALOR = 500000;
  MSP.INT_DAYS = 30;
  MSP.INT_MODE = c.mode;
  MSP.DAY_BASIS = c.basis;
  MSP.I = c.rate;
  // Dated before the loan's first installment of 15 January, so the 20,000 has fallen due by then.
  // This is what separates the modes: "A" takes 2 % of 480,000, which is 9,600, and "V" takes 2 %
  // of 500,000, which is 10,000.
  addMovement({.date = day(2021, 1, 1), .valor = 20000});
  const std::vector<Row> rows = build();
  // An assertion that ends the test, since the lines below index the rows: row 0 is the ledger
  // movement and row 1 the first generated installment.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].date, day(2021, 1, 1));
  EXPECT_EQ(rows[1].interest, c.interest);
  EXPECT_EQ(rows[1].capital, c.capital);
}

// The calendar case fixes the length of the year: 500,000 x 0.24 x 30 / 365.25 is 9,856.26, stored
// as 9,856, while a year of 365 days would give 9,863. Codes are compared with their case, so "j"
// falls back to the commercial 360 days, and mode "a" is neither of the two modes and bears
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Terms, Interest,
    ::testing::Values(InterestCase{"InAdvanceOnTheReducedBalance", "A", "C", 24, 9600, 90400},
                      InterestCase{"AfterOnTheFullBalance", "V", "C", 24, 10000, 90000},
                      InterestCase{"CalendarYear", "V", "J", 24, 9856, 90144},
                      InterestCase{"LowerCaseJIsCommercial", "V", "j", 24, 10000, 90000},
                      InterestCase{"BlankBasisIsCommercial", "V", "", 24, 10000, 90000},
                      InterestCase{"NegativeRateBearsNone", "V", "C", -24, 0, 100000},
                      InterestCase{"UnknownModeBearsNone", "a", "C", 24, 0, 100000}),
    caseName<InterestCase>);

// A concept of one blank counts as no concept. With no interest the whole installment is capital,
// so 1,000,000 at 100,000 each ends after exactly ten rows.
TEST_F(RulesFixture, ClassWithoutInterestConceptBearsNone) {
  CMP.INT_CONCEPT = " ";
  const std::vector<Row> rows = build();
  ASSERT_EQ(rows.size(), 10u);
  for (const Row& r : rows) EXPECT_EQ(r.interest, 0);
}

// The floor is compared strictly: 1,000,000 is insured above a floor of 999,999.99 and not at a
// floor of 1,000,000.
struct InsuranceCase {
  const char* name;
  const char* insuranceConcept;
  double factor, floor, divisor, factorA;
  std::int64_t insurance;
};

class Insurance : public RulesFixture, public ::testing::WithParamInterface<InsuranceCase> {};

// The insurance is worked out on the amount of the loan and not on the falling balance, which is
// why one expected value holds for every row. A zero divisor must give 0 and never reach the
// division.
TEST_P(Insurance, FollowsTheLoanAmount) {
  const InsuranceCase& c = GetParam();
  CMP.INS_CONCEPT = c.insuranceConcept;
  CMP.INS_FLOOR = c.floor;
  MSP.FACTOR = c.factor;
  TNM.INS_DIVISOR = c.divisor;
  TNM.INS_FACTOR_A = c.factorA;
  TNM.INS_FACTOR_B = 2;
  const std::vector<Row> rows = build();
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) EXPECT_EQ(r.insurance, c.insurance);
}

// ((0.5 / 100) x 1,000,000 x 2 x 3) / (4 x 1000) = 7.5, stored as 8.
INSTANTIATE_TEST_SUITE_P(
    Terms, Insurance,
    ::testing::Values(InsuranceCase{"Formula", "SEG", 0.5, 0, 4, 3, 8},
                      InsuranceCase{"AmountJustAboveTheFloor", "SEG", 0.5, 999999.99, 4, 3, 8},
                      InsuranceCase{"AmountAtTheFloor", "SEG", 0.5, 1000000, 4, 3, 0},
                      InsuranceCase{"ClassWithoutConcept", "", 0.5, 0, 4, 3, 0},
                      InsuranceCase{"NoFactor", "SEG", 0, 0, 4, 3, 0},
                      InsuranceCase{"NoDivisor", "SEG", 0.5, 0, 0, 3, 0}),
    caseName<InsuranceCase>);

struct Period {
  const char* year;
  const char* month;
  const char* period;
  DayNumber first, last;
  double gross, offset, interest;  // the deduction; none when all are 0
};

// When a deduction applies, the capital is its gross less its offset, 150,000 - 20,000 = 130,000,
// and the interest is taken from it as it stands.
struct DeductionCase {
  const char* name;
  std::vector<Period> periods;
  std::int64_t interest, capital;  // of the second installment, 30 January
};

class Deduction : public RulesFixture, public ::testing::WithParamInterface<DeductionCase> {};

TEST_P(Deduction, ReplacesTheRulesOfItsPeriod) {
  const DeductionCase& c = GetParam();
  for (const Period& p : c.periods) {
    addPeriod(p.year, p.month, p.period, p.first, p.last);
    // A period with all three amounts at 0 is written to the calendar alone. That keeps "no
    // deduction recorded" apart from a recorded one whose capital comes to 0, as 50,000 - 50,000
    // does; both must leave the computed 9,100 and 90,900.
    if (p.gross != 0 || p.offset != 0 || p.interest != 0)
      addDeduction({p.year, p.month, p.period, p.gross, p.offset, p.interest});
  }
  const std::vector<Row> rows = build();
  ASSERT_GE(rows.size(), 2u);
  // The first installment never looks up a deduction.
  EXPECT_EQ(rows[0].interest, 10000);
  EXPECT_EQ(rows[0].capital, 90000);
  EXPECT_EQ(rows[1].date, day(2021, 1, 30));
  EXPECT_EQ(rows[1].interest, c.interest);
  EXPECT_EQ(rows[1].capital, c.capital);
  // The balance has to follow the capital really used: from the 910,000 left by the first
  // installment, a deducted 130,000 leaves 780,000 and the computed 90,900 leaves 819,100.
  EXPECT_DOUBLE_EQ(rows[1].saldo, 910000.0 - static_cast<double>(c.capital));
}

// Chosen around 30 January, the date of the second installment: periods that begin or end on that
// day hold it, while one ending on the 29th or beginning on the 31st just misses it.
const DayNumber kJan1 = day(2021, 1, 1), kJan15 = day(2021, 1, 15), kJan16 = day(2021, 1, 16),
                kJan29 = day(2021, 1, 29), kJan30 = day(2021, 1, 30), kJan31 = day(2021, 1, 31),
                kFeb5 = day(2021, 2, 5);

INSTANTIATE_TEST_SUITE_P(
    Periods, Deduction,
    ::testing::Values(
        DeductionCase{"Replaces", {{"2021", "01", "2", kJan16, kJan31, 150000, 20000, 7777}}, 7777, 130000},
        DeductionCase{"DateOnTheFirstDay", {{"2021", "01", "3", kJan30, kFeb5, 150000, 20000, 7777}}, 7777, 130000},
        DeductionCase{"DateOnTheLastDay", {{"2021", "01", "2", kJan16, kJan30, 150000, 20000, 7777}}, 7777, 130000},
        DeductionCase{"DateOutsideEveryPeriod",
                      {{"2021", "01", "1", kJan1, kJan29, 150000, 20000, 7777},
                       {"2021", "01", "3", kJan31, kFeb5, 150000, 20000, 7777}},
                      9100, 90900},
        DeductionCase{"NoCapitalLeavesTheRules", {{"2021", "01", "2", kJan16, kJan31, 50000, 50000, 7777}}, 9100,
                      90900},
        DeductionCase{"PeriodWithoutDeduction", {{"2021", "01", "2", kJan16, kJan31, 0, 0, 0}}, 9100, 90900},
        DeductionCase{"FractionsRoundToWholeUnits",
                      {{"2021", "01", "2", kJan16, kJan31, 150000.5, 0, 7776.5}},
                      7777, 150001},
        // Ordered by month and period only: the first period holding the
        // date wins, whatever its year.
        DeductionCase{"FirstMatchInCalendarOrder",
                      {{"2021", "01", "2", kJan16, kJan31, 150000, 20000, 7777},
                       {"2022", "01", "1", kJan15, kJan31, 120000, 0, 5555}},
                      5555, 120000}),
    caseName<DeductionCase>);

// The calendar is read once, whole, in the order of the per-installment
// statement (month, period) and then by year; the year bound that
// statement applied is applied in memory (schedule_lookups_test.cpp holds
// the two to the same answers).
TEST_F(RulesFixture, CalendarStatementHasItsExactText) {
  addPeriod("2021", "01", "2", kJan16, kJan31);
  auto s = makeStatement();
  // The lookup takes its date from the work record, so the date is set before the call. The period
  // found comes back in YEAR and in the three text fields checked at the end.
  s->schedule().work().DATE = kJan30;
  s->schedule().FindPayrollPeriod();
  EXPECT_EQ(s->schedule().sql().view(),
            "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = 'QUIN' AND  CPR.CLASE_NOM = '01' "
            "ORDER BY CPR.MES,CPR.PERIODO,CPR.Ano");
  // The text with the year bound is built by a separate call and differs from the statement just
  // run, which has no bound and sorts by year last.
  EXPECT_EQ(lnstm::schedule::calendarQuery("QUIN", "01", 2021),
            "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = 'QUIN' AND  CPR.CLASE_NOM = '01' AND  CPR.Ano >= '2021' "
            "ORDER BY CPR.MES,CPR.PERIODO");
  EXPECT_EQ(s->schedule().work().YEAR, 2021);
  EXPECT_EQ(s->schedule().locals().ANOPAG, "2021");
  EXPECT_EQ(s->schedule().locals().MESPAG, "01");
  EXPECT_EQ(s->schedule().locals().PRDPAG, "2");
}

TEST_F(RulesFixture, RefusedCalendarStopsAndTheRulesApply) {
  db.dropTable("CPR");
  auto s = makeStatement();
  const rt::ThreadMessages said;
  const std::vector<Row> rows = buildSchedule(*s);
  const std::string shown = said.text();

  // Refuses a statement on the same dropped table to obtain the message to look for, so the
  // engine's wording need not be written out here. The text shown by the build was copied
  // beforehand and cannot include this second refusal.
  const payroll::data::Outcome refused =
      payroll::data::setSql(payroll::data::File::CPR, lnstm::schedule::calendarQuery("QUIN", "01", 2021));
  ASSERT_TRUE(refused.failed());
  const std::string& expected = refused.message;
  EXPECT_NE(expected.find("Error en la sentencia SQL "), std::string::npos) << expected;
  EXPECT_NE(expected.find("CPR"), std::string::npos) << expected;  // the engine's reason names the table
  EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  // The calendar is read once for the whole schedule: one refusal, told once.
  EXPECT_EQ(shown.find(expected), shown.rfind(expected)) << shown;
  // The second installment is the first to look for a deduction. Without a calendar it must fall
  // back to 1 % of 910,000 and the rest of the 100,000.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].interest, 9100);
  EXPECT_EQ(rows[1].capital, 90900);
}

struct AdvanceCase {
  std::int32_t period;
  DayNumber from;
  const char* basis;
  int days;
};

// On basis "C", 30 January takes 16 days to reach 15 February, across the 31st. The 13 days for 28
// February lead to 15 March only when added to 2 March, which is 15 days after 15 February; from
// the 28th itself they would give 13 March. The period counts modulo 256: 256 gives 0, 271 gives
// 15 and -1 gives 255.
TEST(ScheduleTerms, DaysToTheNextInstallment) {
  const AdvanceCase cases[] = {
      {15, day(2021, 1, 15), "C", 15},  {15, day(2021, 1, 30), "C", 16},
      {15, day(2021, 2, 28), "C", 13},  {15, day(2024, 2, 29), "C", 14},
      {15, day(2021, 12, 30), "C", 16}, {15, day(2021, 1, 30), "J", 15},
      // The lower-case code has the February rule only, not this correction.
      {15, day(2021, 1, 30), "c", 15},
      {256, day(2021, 1, 15), "J", 0}, {271, day(2021, 1, 15), "J", 15},
      {-1, day(2021, 1, 15), "J", 255},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.period);
    SCOPED_TRACE(rt::dayOf(c.from));
    SCOPED_TRACE(c.basis);
    EXPECT_EQ(lnstm::schedule::daysToNextInstallment(c.period, c.from, lnstm::schedule::DayBasis::of(c.basis)), c.days);
  }
}

TEST(ScheduleTerms, RateOfOneInstallmentIsTheLoansPaperValue) {
  // 24 % over 15 days of a 360-day year: 0.01, so 910,000 bears 9,100.
  const double rate = lnstm::schedule::periodRate(24, 360, 15);
  EXPECT_EQ(lnstm::schedule::periodInterest(910000, rate), 9100);
  // Sits exactly on the half, so it also guards the precision of the rate: a rate a hair under
  // 0.01 could bring the product below 6.5 and the result down to 6.
  EXPECT_EQ(lnstm::schedule::periodInterest(650, rate), 7);  // 6.5: halves away from zero
  EXPECT_EQ(lnstm::schedule::periodInterest(-1000, rate), 0);
  // A NaN compares false with everything, so a check for a negative amount alone would let it
  // through to the rounding; the result has to be 0.
  EXPECT_EQ(lnstm::schedule::periodInterest(1000, std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace

int main(int argc, char** argv) { return schedulefixture::runTests(argc, argv); }
