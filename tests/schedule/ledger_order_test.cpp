// The movements of one date are posted in the order of their own values
// (docs/schedule.md, "The ledger rows"): whatever order they were written
// in, and so whatever order the database hands them, the date's line is
// the same one, the one the rule gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "runtime/windows/windows.h"
#include "tests/schedule/schedule_fixture.h"
#include "tests/support/test_database.h"

namespace {

using namespace schedulefixture;

const rt::DayNumber kDay = day(2021, 3, 15);

struct Line {
  std::string concepto;
  std::int64_t capital, interest, insurance;
  std::string valPor, pagado;
  friend bool operator==(const Line&, const Line&) = default;
};

void PrintTo(const Line& l, std::ostream* out) {
  *out << "{" << l.concepto << " K" << l.capital << " I" << l.interest << " S" << l.insurance << " '" << l.valPor
       << "' '" << l.pagado << "'}";
}

struct OrderCase {
  const char* name;
  std::vector<Movement> movements;  // all on kDay
  Line line;
  std::int64_t queued;  // the date's future amount
};

class LedgerOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  void SetUp() override {
    placeExampleLoan();
    rt::setStopAnswer(rt::StopAnswer::Continue);
  }
  ScheduleDatabase db;
};

TEST_P(LedgerOrder, EveryOrderOfWritingGivesTheRulesLine) {
  const OrderCase& c = GetParam();
  std::vector<std::size_t> order(c.movements.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  do {
    std::string written;
    for (std::size_t i : order) written += std::to_string(i);
    SCOPED_TRACE("written in the order " + written);
    lnstm::test::executeSql("DELETE FROM LIB");
    for (std::size_t i : order) addMovement(c.movements[i]);
    auto s = makeStatement();
    s->schedule().LoadLedger();
    const std::vector<Row> rows = rowsOf(*s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ((Line{rows[0].concepto, rows[0].capital, rows[0].interest, rows[0].insurance, rows[0].valPor,
                    rows[0].pagado}),
              c.line);
    ASSERT_EQ(s->schedule().futureAmounts().records(), 1u);
    s->schedule().futureAmounts().get(1);
    EXPECT_EQ(s->schedule().futureAmounts().VLRFUT.value(), c.queued);
  } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, LedgerOrder,
    ::testing::Values(
        // Capital, interest, insurance: the insurance movement is the last,
        // its concept and (no) paid mark the line's.
        OrderCase{"KindsInTheOrderOfTheColumns",
                  {{.date = kDay, .tipo = "S", .valor = 700, .concepto = "SEG"},
                   {.date = kDay, .tipo = "I", .valor = 3000, .concepto = "INT"},
                   {.date = kDay, .tipo = "C", .valor = 49000, .valorAlt = 50000, .concepto = "CAP"}},
                  {"SEG", 50000, 3000, 700, "", ""},
                  53700},
        OrderCase{"OtherKindsAfterInsurance",
                  {{.date = kDay, .tipo = "X", .valor = 400, .valorAlt = 400, .concepto = "OTR"},
                   {.date = kDay, .tipo = "S", .valor = 700, .concepto = "SEG"},
                   {.date = kDay, .tipo = "I", .valor = 3000, .concepto = "INT"}},
                  {"OTR", 0, 3000, 700, "", "!"},
                  4100},
        // Within a kind by concept, then by amount.
        OrderCase{"CapitalsByConceptThenAmount",
                  {{.date = kDay, .valor = 2000, .concepto = "CAP"},
                   {.date = kDay, .valor = 9000, .concepto = "ABO"},
                   {.date = kDay, .valor = 1000, .concepto = "CAP"}},
                  {"CAP", 2000, 0, 0, "", ""},
                  12000},
        // The capital kinds by their letter: empty, "C", "M".
        OrderCase{"CapitalKindsByTheirLetter",
                  {{.date = kDay, .tipo = "M", .valor = 300, .valPor = "P", .valorP = 250},
                   {.date = kDay, .tipo = "C", .valor = 100},
                   {.date = kDay, .tipo = "", .valor = 200}},
                  {"CAP", 250, 0, 0, "P", ""},
                  600},
        // Rows alike but for the amount actually deducted: the greater
        // one is the last, and marks the line paid.
        OrderCase{"AlternateValueDecidesBetweenLikeRows",
                  {{.date = kDay, .valor = 1000, .valorAlt = 1200}, {.date = kDay, .valor = 1000}},
                  {"CAP", 1200, 0, 0, "", "!"},
                  2200}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

}  // namespace
