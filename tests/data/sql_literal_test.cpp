// FNSQLFMT and O_LASTDAY: literals that select exactly the rows meant on
// both engines, whatever the value holds, and the last day of a month.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/utility/utility_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using payroll::FNSQLFMT;

// Checks FNSQLFMT and O_LASTDAY as plain functions over tables of cases, then puts FNSQLFMT's
// literals to work in statements on each engine the fixture runs. There putMovement stores rows
// through the global LIB record and data::insert, and ledgerEmployees joins two literals into a
// statement, opens it with data::setSql and walks it with data::next. The same record buffer
// serves writing and reading, so an insert starts with data::clear and a row's fields are copied
// out before the next row is read. The calendar test repeats the pattern over CPR with a number as
// the literal.
TEST(SqlLiteral, TextsBecomeOneQuotedLiteral) {
  struct Case { std::string text; std::string literal; };
  // Trailing blanks go before quoting, so a value of blanks alone becomes the empty literal. Each
  // quote inside is doubled: two quotes become four, six with the enclosing pair. Backslashes pass
  // through unchanged.
  const Case cases[] = {
      {"E100", "'E100'"},
      {"E100   ", "'E100'"},
      {"", "''"},
      {"   ", "''"},
      {"O'Brien", "'O''Brien'"},
      {"''", "''''''"},
      {"a\\b", "'a\\b'"},
      {"'; DROP TABLE LIB; --", "'''; DROP TABLE LIB; --'"},
      {"Mu\xF1oz", "'Mu\xF1oz'"},  // stays Windows-1252 like the statement text
  };
  for (const Case& c : cases) EXPECT_EQ(FNSQLFMT(c.text), c.literal) << c.text;
}

TEST(SqlLiteral, ValuesWithoutALiteralAreRefused) {
  // The explicit length of 12 keeps the NUL and what follows it inside the view; built from a
  // plain C string the value would end at E1 and be accepted.
  EXPECT_THROW(FNSQLFMT(std::string_view("E1\0' OR ''='", 12)), std::invalid_argument);
  EXPECT_THROW(FNSQLFMT(std::nan("")), std::invalid_argument);
  EXPECT_THROW(FNSQLFMT(INFINITY), std::invalid_argument);
}

TEST(SqlLiteral, NumbersBecomeQuotedWholeNumbers) {
  struct Case { double number; const char* literal; };
  // 2021.4 goes down and 2020.5 goes up to 2021, which rules out both cutting the fraction off and
  // rounding halves to the even number, as either would give 2020.
  const Case cases[] = {{2021.0, "'2021'"}, {2021.4, "'2021'"}, {2020.5, "'2021'"},
                        {0.0, "'0'"},       {-3.0, "'-3'"}};
  for (const Case& c : cases) EXPECT_EQ(FNSQLFMT(c.number), c.literal) << c.number;
}

TEST(LastDay, IsTheLastDayOfTheDatesMonth) {
  struct Case { int year, month, day, last; };
  // Both century rules are here: 1900 and 2100 divide by 100 but not by 400 and have 28 days in
  // February, while 2000 has 29. The day within the month varies and must not matter.
  const Case cases[] = {
      {2021, 2, 1, 28},  {2020, 2, 29, 29}, {2000, 2, 10, 29}, {1900, 2, 10, 28}, {2100, 2, 28, 28},
      {2024, 2, 15, 29}, {2021, 1, 31, 31}, {2021, 4, 1, 30},  {2021, 12, 31, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(payroll::O_LASTDAY(rt::dayNumber(c.month, c.day, c.year)), c.last)
        << c.year << "-" << c.month << "-" << c.day;
  // No date gives 0, which can't be mistaken for a day of a month.
  EXPECT_EQ(payroll::O_LASTDAY(rt::kNoDate), 0);
}

class SqlLiteralOnEngine : public lnstm::test::EngineTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on with
  // the row absent.
  static void putMovement(const std::string& employee, const std::string& loan) {
    data::clear(File::LIB);
    payroll::LIB.EMPLEADO = employee;
    payroll::LIB.N_PRESTAMO = loan;
    payroll::LIB.ESTADO = "A";
    const data::Outcome written = data::insert(File::LIB);
    ASSERT_TRUE(written.ok()) << written.message;
  }

  // The ledger statement as the statement builds it.
  static std::vector<std::string> ledgerEmployees(const std::string& employee, const std::string& loan) {
    const std::string sql = "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " + FNSQLFMT(employee) +
                            " AND  LIB.N_PRESTAMO = " + FNSQLFMT(loan) + " ORDER BY LIB.FECHA";
    const data::Outcome set = data::setSql(File::LIB, sql);
    EXPECT_TRUE(set.ok()) << sql << "\n" << set.message;
    std::vector<std::string> found;
    data::Outcome row;
    // The loop stops at the first outcome that is not ok, be it the end of the rows or a failed
    // read; the check for missing() after it tells the two apart.
    while ((row = data::next(File::LIB)).ok())
      found.push_back(payroll::LIB.EMPLEADO.str() + "|" + payroll::LIB.N_PRESTAMO.str());
    EXPECT_TRUE(row.missing()) << row.message;
    return found;
  }
};

TEST_P(SqlLiteralOnEngine, HostileValuesSelectExactlyTheirOwnRowsAndLeaveTheTablesIntact) {
  // Each value next to look-alikes it must not select.
  const std::vector<std::string> values = {
      "O'Brien",   "OBrien",      "O''Brien",  "a\\b",  "a\\\\b",       "ab",
      "'; DROP TABLE LIB;--",     "x' OR '1'='1", "x",  "Mu\xF1oz",     "Munoz",
      "MU\xD1OZ",  "a?b:c",       "a?b",       "\\'",   "%",            "_",
  };
  // All values share one loan number, so the employee literal alone picks the row. That number
  // ends in a backslash: an engine taking it as an escape would swallow the closing quote.
  for (const std::string& v : values) putMovement(v, "L'1\\");
  // A second loan for one employee shows that the loan condition counts too, since the employee
  // alone would now find two rows.
  putMovement("O'Brien", "L2");
  const std::int64_t rows = data::records(File::LIB).count;

  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(ledgerEmployees(v, "L'1\\"), std::vector<std::string>{v + "|L'1\\"});
  }
  EXPECT_EQ(ledgerEmployees("O'Brien", "L2"), std::vector<std::string>{"O'Brien|L2"});
  EXPECT_EQ(ledgerEmployees("O'Brien   ", "L2   "), std::vector<std::string>{"O'Brien|L2"});
  EXPECT_EQ(ledgerEmployees("nobody", "L2"), std::vector<std::string>{});
  EXPECT_EQ(data::records(File::LIB).count, rows);
  // No loan was ever inserted, so zero is expected; the ok outcome matters more, as it shows the
  // table can still be read.
  const data::RecordCount loans = data::records(File::MSP);
  EXPECT_TRUE(loans.outcome.ok()) << loans.outcome.message;
  EXPECT_EQ(loans.count, 0);
}

TEST_P(SqlLiteralOnEngine, TheYearLiteralSelectsThatYearAndLaterFromTheCalendar) {
  for (int year = 2019; year <= 2023; ++year) {
    // December goes in before January, so the months can't come out sorted merely by order of
    // insertion.
    for (const char* month : {"12", "01"}) {
      data::clear(File::CPR);
      payroll::CPR.TIPO_NOM = "QUIN";
      payroll::CPR.CLASE_NOM = "01";
      payroll::CPR.Ano = std::to_string(year);
      payroll::CPR.MES = month;
      payroll::CPR.PERIODO = "01";
      const data::Outcome written = data::insert(File::CPR);
      ASSERT_TRUE(written.ok()) << written.message;
    }
  }
  // As the statement builds it, blanks and all.
  const std::string sql = "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = " + FNSQLFMT("QUIN") + " AND " +
                          " CPR.CLASE_NOM = " + FNSQLFMT("01") + " AND " + " CPR.Ano >= " +
                          FNSQLFMT(2021.0) + " ORDER BY CPR.MES,CPR.PERIODO";
  const data::Outcome set = data::setSql(File::CPR, sql);
  ASSERT_TRUE(set.ok()) << set.message;
  std::multiset<std::string> years;
  std::vector<std::string> months;
  while (data::next(File::CPR).ok()) {
    years.insert(payroll::CPR.Ano.str());
    months.push_back(payroll::CPR.MES.str());
  }
  // Three years from 2021 on, two months each, make six rows. The statement orders by month and
  // period only, so years within a month may come in any order; hence a multiset here and an exact
  // sequence for the months.
  EXPECT_EQ(years, (std::multiset<std::string>{"2021", "2021", "2022", "2022", "2023", "2023"}));
  EXPECT_EQ(months, (std::vector<std::string>{"01", "01", "01", "12", "12", "12"}));
}

LNSTM_ENGINE_TESTS(SqlLiteralOnEngine);

}  // namespace
