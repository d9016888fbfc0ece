// The schedule's lookups from what it reads once against the statements it
// used to issue for every installment, on every engine:
// randomized calendars (overlapping periods, rows of one month and period
// in several years, odd year texts) and deductions (key texts with blanks
// or too long for their fields), and future amounts queued in any order
// and consumed at dates that need not rise.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_queries.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using lnstm::test::EngineTest;
using lnstm::test::executeSql;
using payroll::CPR;
using payroll::EMP;
using payroll::MSP;
using payroll::PCD;

constexpr const char* kType = "QUIN";
constexpr const char* kClass = "01";
constexpr const char* kEmployee = "E100";
constexpr const char* kLoan = "L-1";

rt::DayNumber day(int year, int month, int d) { return rt::dayNumber(month, d, year); }

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string isoDate(rt::DayNumber d) {
  const rt::CivilDate c = rt::civilDate(d);
  return std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day);
}

std::string literal(const std::string& s) { return "'" + s + "'"; }

void placeLoan() {
  payroll::clearRecord(MSP);
  MSP.EMPLEADO = kEmployee;
  MSP.N_PRESTAMO = kLoan;
  payroll::clearRecord(EMP);
  EMP.CODE = kEmployee;
  EMP.TIPO_NOM = kType;
  EMP.CLASE_NOM = kClass;
}

// A calendar with every irregularity the lookup must answer alike: two
// overlapping biweekly calendars labelled with years that are and are not
// the dates' own, rows of one month and period in several years holding
// the same dates, rows of another payroll type, and odd year texts.
// Engines whose text columns have their widths take only texts that fit.
void addRandomCalendar(std::mt19937& rng, bool sizedColumns) {
  std::vector<std::string> years = {"2019", "2020", "2021", "2022", "2023", "2024", "2025",
                                    "",     "202",  "3000", "0000", "20 1"};
  if (!sizedColumns) years.push_back("2022X");
  std::uniform_int_distribution<int> yearOf(0, static_cast<int>(years.size()) - 1);
  std::uniform_int_distribution<int> month(1, 12), period(1, 3), length(3, 40), start(0, 7 * 365);
  std::uniform_int_distribution<int> kind(0, 9);
  const rt::DayNumber first = day(2019, 1, 1);
  for (int i = 0; i < 400; ++i) {
    const rt::DayNumber from = first + start(rng);
    const rt::DayNumber to = from + length(rng);
    const std::string year = kind(rng) < 6 ? std::to_string(rt::yearOf(from)) : years[static_cast<std::size_t>(yearOf(rng))];
    const std::string type = kind(rng) == 0 ? "MENS" : kType;
    const std::string yearSql = year.empty() ? "NULL" : literal(year);
    executeSql("INSERT INTO CPR (TIPO_NOM, CLASE_NOM, Ano, MES, PERIODO, F_INICIAL, F_FINAL) VALUES (" +
               literal(type) + ", '01', " + yearSql + ", " + literal(twoDigits(month(rng))) + ", " +
               literal(std::to_string(period(rng))) + ", " + literal(isoDate(from)) + ", " + literal(isoDate(to)) +
               ")");
  }
}

// Deductions for most periods the calendar names, some with key texts a
// keyed fetch cannot find (a trailing blank, a year too long for its field).
void addRandomDeductions(std::mt19937& rng, bool sizedColumns) {
  std::uniform_int_distribution<int> kind(0, 9), amount(0, 200000);
  std::map<std::string, bool> seen;
  for (int y = 2018; y <= 2026; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int p = 1; p <= 3; ++p) {
        if (kind(rng) < 3) continue;
        std::string year = std::to_string(y), month = twoDigits(m), period = std::to_string(p);
        const int odd = kind(rng);
        if (odd == 0 && !sizedColumns) year += " ";
        if (odd == 1 && !sizedColumns) year += "0";
        if (odd == 2) period += " ";
        if (!seen.emplace(year + "|" + month + "|" + period, true).second) continue;
        executeSql("INSERT INTO PCD (TIPO_NOM, CLASE_NOM, EMPLEADO, N_PRESTAMO, ANO, MES, PERIODO, CAPITAL_OFFSET, "
                   "CAPITAL_GROSS, INTEREST) VALUES ('QUIN', '01', 'E100', 'L-1', " +
                   literal(year) + ", " + literal(month) + ", " + literal(period) + ", " +
                   std::to_string(amount(rng) % 3 == 0 ? amount(rng) : 0) + ", " + std::to_string(amount(rng)) +
                   ".5, " + std::to_string(amount(rng) / 10) + ")");
      }
    }
  }
}

struct Answer {
  rt::String<4> year;
  rt::String<2> month;
  rt::String<2> period;
  bool deducted = false;
  std::int64_t interest = 0;
  std::int64_t capital = 0;
};

// The old per-installment query has no call around it to end: a failure
// of the database fails the test.
struct TestWayOut final : lnstm::WayOut {
  [[noreturn]] void ExitStatement() override { throw std::runtime_error("the call ended"); }
  [[noreturn]] void EndOnDataFailure(std::string_view message) override {
    throw std::runtime_error("data failure: " + std::string(message));
  }
};

// What the statement answered before: the calendar query of the date's
// year read to the first period holding the date. The query orders by
// month and period only: rows of one month and period that hold the date
// in several years tie, and all of them are returned, first the one the
// query gave first.
std::vector<Answer> perInstallmentPeriods(rt::DayNumber date) {
  std::vector<Answer> tied;
  lnstm::SqlBuffer sql;
  TestWayOut wayOut;
  lnstm::schedule::issueQuery(sql, File::CPR, lnstm::schedule::calendarQuery(kType, kClass, rt::yearOf(date)),
                              wayOut);
  while (data::next(File::CPR).ok()) {
    if (CPR.F_INICIAL.dayNumber() > date) continue;
    if (CPR.F_FINAL.dayNumber() < date) continue;
    if (!tied.empty() && !(tied.front().month == CPR.MES.view() && tied.front().period == CPR.PERIODO.view())) break;
    Answer a;
    a.year = CPR.Ano.view();
    a.month = CPR.MES.view();
    a.period = CPR.PERIODO.view();
    tied.push_back(a);
  }
  return tied;
}

// Then the keyed fetch of that period's deduction.
void perInstallmentDeduction(Answer& a) {
  data::clear(File::PCD);
  PCD.TIPO_NOM = kType;
  PCD.CLASE_NOM = kClass;
  PCD.EMPLEADO = kEmployee;
  PCD.N_PRESTAMO = kLoan;
  PCD.ANO = a.year.trimmed();
  PCD.MES = a.month.trimmed();
  PCD.PERIODO = a.period.trimmed();
  if (!data::fetch(payroll::data::Key::PCDLLAVE).ok()) return;
  const lnstm::Decimal15 interest = PCD.INTEREST.get();
  const lnstm::Decimal15 capital = PCD.CAPITAL_GROSS.get() - PCD.CAPITAL_OFFSET.get();
  a.deducted = capital.value() > 0;
  if (a.deducted) {
    a.interest = interest.value();
    a.capital = capital.value();
  }
}

Answer statementAnswer(lnstm::Statement& s, rt::DayNumber date) {
  s.schedule().work().DATE = date;
  s.schedule().FetchPeriodDeduction();
  Answer a;
  a.year = s.schedule().locals().ANOPAG.view();
  a.month = s.schedule().locals().MESPAG.view();
  a.period = s.schedule().locals().PRDPAG.view();
  a.deducted = s.schedule().locals().CONPAG != 0;
  if (a.deducted) {
    a.interest = s.schedule().locals().PAGINT.value();
    a.capital = s.schedule().locals().PAGCAP.value();
  }
  return a;
}

class ScheduleLookupsTest : public EngineTest {};

TEST_P(ScheduleLookupsTest, CalendarAndDeductionsAnswerAsThePerInstallmentStatements) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    executeSql("DELETE FROM CPR");
    executeSql("DELETE FROM PCD");
    std::mt19937 rng(seed);
    const data::Engine engine = lnstm::test::engineOf(GetParam());
    const bool sized = engine != data::Engine::SQLite && engine != data::Engine::PostgreSQL;
    addRandomCalendar(rng, sized);
    addRandomDeductions(rng, sized);
    placeLoan();
    auto s = std::make_unique<lnstm::Statement>();
    std::uniform_int_distribution<int> offset(-40, 8 * 365);
    int periodsFound = 0, deductionsFound = 0, tiesMet = 0;
    for (int i = 0; i < 300; ++i) {
      const rt::DayNumber date = day(2019, 1, 1) + offset(rng);
      const std::vector<Answer> tied = perInstallmentPeriods(date);
      const Answer got = statementAnswer(*s, date);
      SCOPED_TRACE("date " + isoDate(date));
      Answer expected = tied.empty() ? Answer{} : tied.front();
      // SQLite gives tied rows in year order, as the lookup does; the
      // other engines' sorts leave their order open: any of them is the
      // answer the query could have given.
      if (lnstm::test::engineOf(GetParam()) != data::Engine::SQLite) {
        for (const Answer& t : tied)
          if (t.year.view() == got.year.view()) expected = t;
      }
      if (!expected.year.blank()) perInstallmentDeduction(expected);
      ASSERT_EQ(got.year.view(), expected.year.view());
      ASSERT_EQ(got.month.view(), expected.month.view());
      ASSERT_EQ(got.period.view(), expected.period.view());
      ASSERT_EQ(got.deducted, expected.deducted);
      ASSERT_EQ(got.interest, expected.interest);
      ASSERT_EQ(got.capital, expected.capital);
      periodsFound += !expected.year.blank();
      deductionsFound += expected.deducted;
      tiesMet += tied.size() > 1;
    }
    // The cases exercise both outcomes of both lookups.
    EXPECT_GT(periodsFound, 100);
    EXPECT_LT(periodsFound, 300);
    EXPECT_GT(deductionsFound, 20);
    EXPECT_GT(tiesMet, 0);
  }
}

LNSTM_ENGINE_TESTS(ScheduleLookupsTest);

// The future amounts against a scan of every queued amount at every
// installment: rows queued out of date order, some with day numbers of
// five digits (whose key texts sort after those of six), and dates that
// fall as well as rise.
TEST(FutureAmounts, TheCursorTakesWhatAScanOfEveryRowTakes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dayOf(95000, 110000), amount(1, 90000), step(-300, 900);
  for (int round = 0; round < 20; ++round) {
    auto s = std::make_unique<lnstm::Statement>();
    std::vector<std::pair<rt::DayNumber, std::int64_t>> reference;
    for (int i = 0; i < 200; ++i) {
      const rt::DayNumber d = dayOf(rng);
      s->schedule().futureAmounts().FECHA = rt::dayKey(d);
      if (s->schedule().futureAmounts().getByKey()) continue;
      const std::int64_t v = amount(rng);
      s->schedule().futureAmounts().FECHA = rt::dayKey(d);
      s->schedule().futureAmounts().VLRFUT = v;
      s->schedule().futureAmounts().add();
      reference.emplace_back(d, v);
    }
    rt::DayNumber date = 94000;
    for (int pass = 0; pass < 40; ++pass) {
      date += step(rng);
      double due = 0;
      for (auto& [d, v] : reference) {
        if (date >= d) {
          due += static_cast<double>(v);
          v = 0;
        }
      }
      s->schedule().work().DATE = date;
      s->schedule().work().FUT_PENDING = 1e9;
      s->schedule().ApplyDueFutureAmounts();
      ASSERT_EQ(s->schedule().work().FUT_DUE, due) << "round " << round << " pass " << pass;
      ASSERT_EQ(s->schedule().work().FUT_PENDING, 1e9 - due);
    }
    for (const auto& [d, v] : reference) {
      s->schedule().futureAmounts().FECHA = rt::dayKey(d);
      ASSERT_TRUE(s->schedule().futureAmounts().getByKey());
      EXPECT_EQ(s->schedule().futureAmounts().VLRFUT.value(), v);
    }
  }
}

}  // namespace
