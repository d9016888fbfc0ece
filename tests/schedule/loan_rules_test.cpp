// The installment rules as values, without a database: the codes as they
// parse, the loan's terms as they are read, and one installment as a
// function of the terms, the running state and the period's deduction
// (tables of cases, one line each).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "payroll/records/records.h"
#include "statement/schedule/loan_rules.h"
#include "tests/support/example_loan.h"

namespace {

using lnstm::schedule::computeInstallment;
using lnstm::schedule::DayBasis;
using lnstm::schedule::Installment;
using lnstm::schedule::InterestMode;
using lnstm::schedule::LoanTerms;
using lnstm::schedule::MovementKind;
using lnstm::schedule::PeriodDeduction;
using lnstm::schedule::RunningState;

// An interest code counts only as a capital letter. "A " shows that a trailing blank is ignored,
// while "a", "v", an empty code and an unknown letter give None, so a mistyped code means a loan
// without interest rather than an error.
TEST(LoanRules, CodesParseByTheirCaseRules) {
  const struct {
    const char* code;
    InterestMode mode;
  } modes[] = {{"A", InterestMode::InAdvance}, {"V", InterestMode::Overdue}, {"A ", InterestMode::InAdvance},
               {"a", InterestMode::None},      {"v", InterestMode::None},    {"", InterestMode::None},
               {"X", InterestMode::None}};
  for (const auto& c : modes) EXPECT_EQ(lnstm::schedule::interestModeOf(c.code), c.mode) << "'" << c.code << "'";

  // Blank and unknown part ways here: an empty or blank kind counts as Capital, but a lower-case
  // or unknown letter falls to Other. Folding case or merging the two defaults would turn "c" or
  // "Z" into capital.
  const struct {
    const char* kind;
    MovementKind is;
  } kinds[] = {{"C", MovementKind::Capital},   {"M", MovementKind::Capital},  {"", MovementKind::Capital},
               {" ", MovementKind::Capital},   {"I", MovementKind::Interest}, {"S", MovementKind::Insurance},
               {"c", MovementKind::Other},     {"i", MovementKind::Other},    {"Z", MovementKind::Other}};
  for (const auto& c : kinds) EXPECT_EQ(lnstm::schedule::movementKindOf(c.kind), c.is) << "'" << c.kind << "'";
}

// The day basis as its code reads: what each code gives for the interest
// year and the commercial calendar's two corrections.
TEST(LoanRules, DayBasisReadsFromItsCode) {
  using Kind = DayBasis::Kind;
  // The letter's case selects different rules, not just a spelling: "C" turns on both corrections,
  // "c" the February one alone, and "j" is no Julian year but the plain 360-day basis that unknown
  // codes also get.
  const struct {
    const char* code;
    Kind kind;
    double yearDays;
    bool monthEnd, february;
  } bases[] = {
      {"C", Kind::Commercial, 360, true, true},
      {"C ", Kind::Commercial, 360, true, true},  // trailing blanks aside
      {"c", Kind::CommercialFebruaryOnly, 360, false, true},
      {"c ", Kind::CommercialFebruaryOnly, 360, false, true},
      {"J", Kind::Julian, 365.25, false, false},
      {"J ", Kind::Julian, 365.25, false, false},
      {"j", Kind::Calendar360, 360, false, false},
      {" C", Kind::Calendar360, 360, false, false},  // a leading blank counts
      {"", Kind::Calendar360, 360, false, false},
      {" ", Kind::Calendar360, 360, false, false},
      {"X", Kind::Calendar360, 360, false, false},
  };
  for (const auto& b : bases) {
    // The quotes make blanks visible in a failure, where "C" and "C " would otherwise look the
    // same.
    SCOPED_TRACE(std::string("'") + b.code + "'");
    const DayBasis basis = DayBasis::of(b.code);
    EXPECT_EQ(basis.kind(), b.kind);
    EXPECT_EQ(basis.yearDays(), b.yearDays);
    EXPECT_EQ(basis.correctsMonthEnd(), b.monthEnd);
    EXPECT_EQ(basis.appliesFebruaryRule(), b.february);
  }
  EXPECT_EQ(DayBasis{}, DayBasis::of("")) << "a basis not read is the plain 360-day year";
}

TEST(LoanRules, TermsAreReadOnceFromTheRecords) {
  for (const char* code : {"C", "c", "J", "j", " ", "X"}) {
    SCOPED_TRACE(code);
    // A fresh loan on each pass, so that only the day basis differs between codes.
    lnstm::test::ExampleLoan e = lnstm::test::exampleLoan();
    e.loan.DAY_BASIS = code;
    const LoanTerms t = lnstm::schedule::termsOf(e.loan, e.loanClass, e.payrollType);
    EXPECT_EQ(t.basis, DayBasis::of(code));
    // Compared exactly, so the expression must keep the order of operations that gives the same
    // double. With 360 days, 0.24 / 360 * 15 is 0.01; with 365.25 it is about 0.009856.
    EXPECT_EQ(t.periodRate, 24.0 / 100 / t.basis.yearDays() * 15);
    EXPECT_EQ(t.interest, InterestMode::Overdue);
  }

  // Insurance is borne only with a concept, a factor above zero and an amount strictly above the
  // floor: 1e6 against a floor of 1e6 is not insured. The amount is worked out apart from that
  // flag, so NoInsuranceConcept still expects 2.7 with the flag off, and NoDivisor expects the
  // flag on with an amount of 0 instead of a division by zero.
  const struct {
    const char* name;
    const char* interestConcept;
    const char* insuranceConcept;
    double factor, floor, divisor;
    InterestMode mode;
    bool insured;
    double insurance;
  } classes[] = {
      {"InterestAndInsurance", "INT", "SEG", 0.3, 0, 2, InterestMode::Overdue, true, 0.3 / 100 * 1e6 * 1.2 * 1.5 / 2000},
      {"NoInterestConcept", "", "SEG", 0.3, 0, 2, InterestMode::None, true, 0.3 / 100 * 1e6 * 1.2 * 1.5 / 2000},
      {"AmountEqualToTheFloor", "INT", "SEG", 0.3, 1e6, 2, InterestMode::Overdue, false, 0.3 / 100 * 1e6 * 1.2 * 1.5 / 2000},
      {"NoFactor", "INT", "SEG", 0, 0, 2, InterestMode::Overdue, false, 0},
      {"NoInsuranceConcept", "INT", "", 0.3, 0, 2, InterestMode::Overdue, false, 0.3 / 100 * 1e6 * 1.2 * 1.5 / 2000},
      {"NoDivisor", "INT", "SEG", 0.3, 0, 0, InterestMode::Overdue, true, 0},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    lnstm::test::ExampleLoan e = lnstm::test::exampleLoan();
    e.loan.FACTOR = c.factor;
    e.loanClass.INT_CONCEPT = c.interestConcept;
    e.loanClass.INS_CONCEPT = c.insuranceConcept;
    e.loanClass.INS_FLOOR = c.floor;
    e.payrollType.INS_DIVISOR = c.divisor;
    // Two different factors, so that leaving one out or using one twice shows. The divisor of 2
    // acts as 2000: 0.3 / 100 * 1e6 = 3000, times 1.2 * 1.5 = 5400, over 2000 = 2.7.
    e.payrollType.INS_FACTOR_A = 1.5;
    e.payrollType.INS_FACTOR_B = 1.2;
    const LoanTerms t = lnstm::schedule::termsOf(e.loan, e.loanClass, e.payrollType);
    EXPECT_EQ(t.interest, c.mode);
    EXPECT_EQ(t.bearsInsurance, c.insured);
    // Tolerates the last few bits, since the factors may be multiplied in another order than in
    // the table.
    EXPECT_DOUBLE_EQ(t.insurance, c.insurance);
  }
}

// The terms of the worked example's loan (0.01 of interest an installment).
LoanTerms exampleTerms(InterestMode mode = InterestMode::Overdue) {
  const lnstm::test::ExampleLoan e = lnstm::test::exampleLoan();
  LoanTerms t = lnstm::schedule::termsOf(e.loan, e.loanClass, e.payrollType);
  // Set on the finished terms, so the mode changes while the rate and the installment stay those
  // read from the records.
  t.interest = mode;
  return t;
}

// Sets the found flag along with the amounts; the cases that pass {} instead have their interest
// worked out from the rate.
PeriodDeduction deducted(std::int64_t interest, std::int64_t capital) {
  PeriodDeduction d;
  d.found = true;
  d.interest = static_cast<double>(interest);
  d.capital = static_cast<double>(capital);
  return d;
}

// The cases fill these fields by position. Many neighbours are doubles, so a reordered field still
// compiles and silently checks the wrong amount. The state's first number is the capital already
// done, its second the future amounts still pending.
struct InstallmentCase {
  const char* name;
  LoanTerms terms;
  double balance, due;
  RunningState state;
  PeriodDeduction deduction;
  // What comes out.
  double workingBalance, interest, capital, insurance, balanceAfter, capitalDone;
  bool paid, listed;
};

class OneInstallment : public ::testing::TestWithParam<InstallmentCase> {};

TEST_P(OneInstallment, FollowsTheRules) {
  const InstallmentCase& c = GetParam();
  const Installment i = computeInstallment(c.terms, c.balance, c.due, c.state, c.deduction);
  // Exact comparison holds because interest comes out in whole units: 727,291 at 0.01 is 7,272.91
  // and gives 7,273, leaving 92,727 of a 100,000 installment for capital.
  EXPECT_EQ(i.balance, c.workingBalance);
  EXPECT_EQ(i.interest, c.interest);
  EXPECT_EQ(i.capital, c.capital);
  EXPECT_EQ(i.insurance, c.insurance);
  EXPECT_EQ(i.balanceAfter, c.balanceAfter);
  EXPECT_EQ(i.capitalDone, c.capitalDone);
  EXPECT_EQ(i.paid, c.paid);
  EXPECT_EQ(i.listed, c.listed);
  // The stored capital is a whole number, rounded with halves away from zero.
  EXPECT_EQ(i.storedCapital.value(), static_cast<std::int64_t>(std::llround(c.capital)));
}

// The fraction in 1234.4 shows that insurance comes out unrounded, unlike interest, and that it is
// taken neither from the capital nor from the balance.
LoanTerms insured() {
  LoanTerms t = exampleTerms();
  t.bearsInsurance = true;
  t.insurance = 1234.4;
  return t;
}

LoanTerms withoutInterest() { return exampleTerms(InterestMode::None); }

// Doubles the example's rate: 0.24 / 360 * 30 = 0.02 an installment.
LoanTerms thirtyDays(InterestMode mode) {
  LoanTerms t = exampleTerms(mode);
  t.periodRate = 24.0 / 100 / 360 * 30;
  return t;
}

// Brings the installment down to the interest, to reach the cases where little or nothing is left
// for capital.
LoanTerms installmentOf(double amount) {
  LoanTerms t = exampleTerms();
  t.installment = amount;
  return t;
}

LoanTerms insuredInAdvance() {
  LoanTerms t = insured();
  t.interest = InterestMode::InAdvance;
  return t;
}

// GoogleTest needs these names unique within the suite and made of letters, digits and
// underscores, so a new case's name can hold no blanks.
std::string caseName(const ::testing::TestParamInfo<InstallmentCase>& param) { return param.param.name; }

// The balance after is the opening balance less the due amount and the capital. NoInterest:
// 500,000 - 20,000 - 100,000 = 380,000, though its working balance stays at 500,000.
// FutureAmountsPending: the installment would leave 98,500 for capital, but 150,000 - 120,000
// allows only 30,000. InsuredAllDue: the due 20,000 clears the balance first, so no interest,
// capital or insurance arises and the line is not listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneInstallment,
    ::testing::Values(
        // The worked example's first, second and fourth lines.
        InstallmentCase{"WorkedExampleFirst", exampleTerms(), 1000000, 0, {0, 0}, {},
                        1000000, 10000, 90000, 0, 910000, 90000, true, true},
        InstallmentCase{"WorkedExampleSecond", exampleTerms(), 910000, 0, {90000, 0}, {},
                        910000, 9100, 90900, 0, 819100, 180900, true, true},
        InstallmentCase{"WorkedExampleFourth", exampleTerms(), 727291, 0, {272709, 0}, {},
                        727291, 7273, 92727, 0, 634564, 365436, false, true},
        // 20,000 due on 500,000 at 30 days: "A" takes it off before the
        // interest (9,600), "V" after (10,000).
        InstallmentCase{"InAdvance", thirtyDays(InterestMode::InAdvance),
                        500000, 20000, {500000, 0}, {},
                        480000, 9600, 90400, 0, 389600, 610400, false, true},
        InstallmentCase{"Overdue", thirtyDays(InterestMode::Overdue),
                        500000, 20000, {500000, 0}, {},
                        480000, 10000, 90000, 0, 390000, 610000, false, true},
        // Payroll's deduction: its interest and capital; the due amounts
        // reach neither the balance nor the capital done.
        InstallmentCase{"Deduction", exampleTerms(), 500000, 20000, {500000, 0}, deducted(4000, 95000),
                        500000, 4000, 95000, 0, 405000, 595000, false, true},
        // Without interest the due amounts count as capital done.
        InstallmentCase{"NoInterest", withoutInterest(), 500000, 20000, {500000, 0}, {},
                        500000, 0, 100000, 0, 380000, 620000, false, true},
        // The future amounts still to come bound the capital.
        InstallmentCase{"FutureAmountsPending", exampleTerms(), 150000, 0, {850000, 120000}, {},
                        150000, 1500, 30000, 0, 120000, 880000, false, true},
        // An interest at the installment: the whole balance, the last line.
        InstallmentCase{"InterestAtTheInstallment", installmentOf(1500),
                        150000, 0, {850000, 0}, {},
                        150000, 1500, 150000, 0, 0, 1000000, false, true},
        // A capital under half a unit stores as 0: the whole balance.
        InstallmentCase{"CapitalUnderHalfAUnit", installmentOf(1500.4),
                        150000, 0, {850000, 0}, {},
                        150000, 1500, 150000, 0, 0, 1000000, false, true},
        // Insurance on every line whose balance is above zero.
        InstallmentCase{"Insured", insured(), 1000000, 0, {0, 0}, {},
                        1000000, 10000, 90000, 1234.4, 910000, 90000, true, true},
        InstallmentCase{"InsuredAllDue", insuredInAdvance(),
                        20000, 20000, {980000, 0}, {},
                        0, 0, 0, 0, 0, 1000000, false, false}),
    caseName);

}  // namespace
