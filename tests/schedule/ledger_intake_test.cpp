// The ledger intake: the loan's movements as schedule rows and queued
// future amounts, the statement text that selects them, a statement the
// data source refuses, and the progress steps.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/progress/progress.h"
#include "statement/progress/progress_window.h"
#include "statement/schedule/schedule_queries.h"
#include "statement/schedule/schedule_terms.h"
#include "tests/schedule/schedule_fixture.h"

namespace {

using namespace schedulefixture;
using payroll::CMP;
using payroll::MSP;
using rt::DayNumber;

// Loads the movements of one loan from the test database and compares what they become: one
// schedule row for each date, and one queued amount for each date that later installments subtract
// from the balance. LoadLedger is run alone where only the intake matters, and the whole build
// where its effect on the installments does. The loan, class and stop answer are shared state, set
// afresh before each test and altered by a test before the call that reads them. Other tests drop
// the ledger table to see the refusal shown, and the run then either going on or ending.
const DayNumber kDay1 = day(2021, 1, 10);
const DayNumber kDay2 = day(2021, 2, 10);

// The defaulted comparison goes field by field, which lets a whole queue be compared with its
// expected vector, order included.
struct QueuedAmount {
  DayNumber date;
  std::int64_t amount;
  friend bool operator==(const QueuedAmount&, const QueuedAmount&) = default;
};

// The balance is not among the fields, so the intake cases check what a movement writes on its row
// and say nothing of the saldo.
struct LedgerRow {
  DayNumber date;
  std::string concepto;
  std::int64_t capital, interest, insurance;
  std::string valPor, pagado;
  friend bool operator==(const LedgerRow&, const LedgerRow&) = default;
};

// Rows and queued amounts are stated separately because they can differ for the same movements:
// two capitals of 1,000 and 2,500 on one date leave 2,500 on the row and 3,500 in the queue.
struct IntakeCase {
  const char* name;
  std::vector<Movement> movements;
  std::vector<LedgerRow> rows;
  std::vector<QueuedAmount> queued;
};

class LedgerFixture : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test and builds its members before SetUp, so the
  // database exists by now. The stop answer is set again each time because one test changes it to
  // EndApplication, which would otherwise carry over to the tests run after it.
  void SetUp() override {
    placeExampleLoan();
    rt::setStopAnswer(rt::StopAnswer::Continue);
  }
  ScheduleDatabase db;
};

class LedgerIntake : public LedgerFixture, public ::testing::WithParamInterface<IntakeCase> {};

std::vector<LedgerRow> ledgerRowsOf(lnstm::Statement& s) {
  std::vector<LedgerRow> rows;
  for (const Row& r : rowsOf(s))
    rows.push_back({r.date, r.concepto, r.capital, r.interest, r.insurance, r.valPor, r.pagado});
  return rows;
}

// Records are numbered from 1, and get(i) brings record i into the fields read on the next line.
// The date is held as a key and turned back into a day number for comparison.
std::vector<QueuedAmount> queuedOf(lnstm::Statement& s) {
  std::vector<QueuedAmount> queued;
  for (std::size_t i = 1; i <= s.schedule().futureAmounts().records(); ++i) {
    s.schedule().futureAmounts().get(i);
    queued.push_back({rt::dayFromKey(s.schedule().futureAmounts().FECHA), s.schedule().futureAmounts().VLRFUT.value()});
  }
  return queued;
}

TEST_P(LedgerIntake, PostsEachMovementAndQueuesItsAmount) {
  const IntakeCase& c = GetParam();
  for (const Movement& m : c.movements) addMovement(m);
  auto s = makeStatement();
  s->schedule().LoadLedger();
  EXPECT_EQ(ledgerRowsOf(*s), c.rows);
  EXPECT_EQ(queuedOf(*s), c.queued);
  // The pending total is what the queue holds.
  double queuedTotal = 0;
  // Adds the amounts as stored in whole units: 100.5 and -20.5 are queued as 101 and -21, so the
  // pending total is 80.
  for (const QueuedAmount& q : c.queued) queuedTotal += static_cast<double>(q.amount);
  EXPECT_DOUBLE_EQ(s->schedule().work().FUT_PENDING, queuedTotal);
  // Every row of the loan read is a step, kept or not.
  std::int32_t read = 0;
  // Each match adds 1, so movements of another loan or employee count for nothing, while those
  // with a blank state do count: two of them give two steps and no row.
  for (const Movement& m : c.movements) read += std::string_view(m.loan) == kLoan && std::string_view(m.employee) == kEmployee;
  EXPECT_EQ(s->progress().locals().RECS_CYCLE, read);
}

// On a shared date the row's concept, cut to four characters ("INTERES" becomes "INTE"), and its
// paid mark are those of the last movement, so an unpaid insurance movement clears the mark of a
// paid capital. A "P" value changes the row only, 7,000 there against 10,000 queued, while an
// alternate value replaces the amount in both and marks the row paid. A kind that is neither
// capital, interest nor insurance leaves its row at zero yet is still queued.
INSTANTIATE_TEST_SUITE_P(
    Movements, LedgerIntake,
    ::testing::Values(
        IntakeCase{"BlankStateLeftOut",
                   {{.date = kDay1, .valor = 1000, .estado = ""}, {.date = kDay2, .valor = 2000, .estado = " "}},
                   {},
                   {}},
        IntakeCase{"CapitalAndInterestOnOneDate",
                   {{.date = kDay1, .valor = 50000, .valorAlt = 0, .concepto = "CAP"},
                    {.date = kDay1, .tipo = "I", .valor = 3000, .concepto = "INTERES"}},
                   {{kDay1, "INTE", 50000, 3000, 0, "", ""}},
                   {{kDay1, 53000}}},
        IntakeCase{"PaidMarkOfTheLastMovement",
                   {{.date = kDay1, .valor = 50000, .valorAlt = 50000},
                    {.date = kDay1, .tipo = "S", .valor = 700, .concepto = "SEG"}},
                   {{kDay1, "SEG", 50000, 0, 700, "", ""}},
                   {{kDay1, 50700}}},
        IntakeCase{"CapitalByItsPValue",
                   {{.date = kDay1, .valor = 10000, .valPor = "P", .valorP = 7000}},
                   {{kDay1, "CAP", 7000, 0, 0, "P", ""}},
                   {{kDay1, 10000}}},
        IntakeCase{"AlternateValueReplacesTheAmount",
                   {{.date = kDay1, .valor = 10000, .valorAlt = 12000}},
                   {{kDay1, "CAP", 12000, 0, 0, "", "!"}},
                   {{kDay1, 12000}}},
        IntakeCase{"EmptyAndBlankKindAreCapital",
                   {{.date = kDay1, .tipo = "", .valor = 100}, {.date = kDay2, .tipo = " ", .valor = 200},
                    {.date = kDay2 + 1, .tipo = "M", .valor = 300}},
                   {{kDay1, "CAP", 100, 0, 0, "", ""}, {kDay2, "CAP", 200, 0, 0, "", ""},
                    {kDay2 + 1, "CAP", 300, 0, 0, "", ""}},
                   {{kDay1, 100}, {kDay2, 200}, {kDay2 + 1, 300}}},
        IntakeCase{"OtherKindStillQueued",
                   {{.date = kDay1, .tipo = "X", .valor = 400, .concepto = "OTR"}},
                   {{kDay1, "OTR", 0, 0, 0, "", ""}},
                   {{kDay1, 400}}},
        IntakeCase{"LastCapitalOfADateKept",
                   {{.date = kDay1, .valor = 1000}, {.date = kDay1, .valor = 2500, .valPor = "X"}},
                   {{kDay1, "CAP", 2500, 0, 0, "X", ""}},
                   {{kDay1, 3500}}},
        IntakeCase{"FractionsStoreAsWholeUnits",
                   {{.date = kDay1, .valor = 100.5}, {.date = kDay2, .valor = -20.5}},
                   {{kDay1, "CAP", 101, 0, 0, "", ""}, {kDay2, "CAP", -21, 0, 0, "", ""}},
                   {{kDay1, 101}, {kDay2, -21}}},
        IntakeCase{"OtherLoansLeftAlone",
                   {{.date = kDay1, .valor = 100, .loan = "L-2"}, {.date = kDay1, .valor = 100, .employee = "E2"}},
                   {},
                   {}}),
    caseName<IntakeCase>);

class LedgerStatement : public LedgerFixture {};

TEST_F(LedgerStatement, SelectsTheLoanWithItsExactText) {
  auto s = makeStatement();
  s->schedule().LoadLedger();
  // The statement orders by date alone, so it does not settle the order of movements that share a
  // date.
  EXPECT_EQ(s->schedule().sql().view(),
            "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = 'E100' AND  LIB.N_PRESTAMO = 'L-1' ORDER BY LIB.FECHA");
}

TEST_F(LedgerStatement, CodesWithQuotesStayValues) {
  // If the quote ended the literal early, the rest of the code would be read as SQL, and its OR
  // could let in the other loan.
  addMovement({.date = kDay1, .valor = 100, .loan = "L'1 OR 1=1"});
  addMovement({.date = kDay1, .valor = 200});
  MSP.N_PRESTAMO = "L'1 OR 1=1";
  auto s = makeStatement();
  s->schedule().LoadLedger();
  ASSERT_EQ(s->schedule().lines().records(), 1u);
  s->schedule().lines().get(1);
  // The record count alone would not tell the loans apart: both movements are on one date and
  // would share a single line. The 200 would be posted last and replace the capital, so the 100
  // shows that it was not read.
  EXPECT_EQ(s->schedule().lines().V_K.value(), 100);
}

TEST_F(LedgerStatement, RefusedStatementStopsAndTheScheduleGoesOn) {
  db.dropTable("LIB");
  auto s = makeStatement();
  const rt::ThreadMessages said;
  // Runs the whole build, not just the intake, to show that installments are still generated after
  // the refusal; SetUp has already answered Continue.
  s->schedule().BuildSchedule();
  const std::string shown = said.text();

  // The same refusal, for the text the stop operation must have shown.
  const payroll::data::Outcome refused =
      payroll::data::setSql(payroll::data::File::LIB, lnstm::schedule::ledgerQuery(MSP.EMPLEADO, MSP.N_PRESTAMO));
  ASSERT_TRUE(refused.failed());
  const std::string& expected = refused.message;
  EXPECT_NE(expected.find("Error en la sentencia SQL "), std::string::npos) << expected;
  EXPECT_NE(expected.find("LIB"), std::string::npos) << expected;  // the engine's reason names the table
  EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  // Gone on: the schedule is generated from the loan alone.
  EXPECT_GT(s->schedule().lines().records(), 5u);
  // Nothing was read, so nothing may be queued; a leftover amount would lower the generated
  // capitals.
  EXPECT_EQ(s->schedule().futureAmounts().records(), 0u);
}

TEST_F(LedgerStatement, RefusedStatementEndsTheApplicationWhenTheUserSaysSo) {
  db.dropTable("LIB");
  // Replaces the Continue given by SetUp, and must come before the load, where the answer is used.
  rt::setStopAnswer(rt::StopAnswer::EndApplication);
  auto s = makeStatement();
  const rt::ThreadMessages said;
  EXPECT_THROW(s->schedule().LoadLedger(), rt::EndApplication);
  // Exactly one message: the refusal is told once, and nothing more is shown before the exception
  // leaves LoadLedger.
  ASSERT_EQ(said.lines().size(), 1u);
  EXPECT_EQ(said.lines()[0].kind, rt::MessageKind::Stop) << "the refusal shown by the stop operation";
}

TEST_F(LedgerStatement, EveryRowReadShowsTheLedgerTitle) {
  addMovement({.date = kDay1, .valor = 100});
  addMovement({.date = kDay2, .valor = 100, .estado = ""});
  auto s = makeStatement();
  s->schedule().LoadLedger();
  // The second movement has a blank state and gives no row, yet reading it is a step, so the count
  // is 2.
  EXPECT_EQ(s->progress().locals().RECS_CYCLE, 2);
  EXPECT_EQ(s->progress().window().title(), lnstm::phase_titles::kLedger);
}

// Two movements on one date are one queued amount: once it falls due,
// nothing stays pending to hold down the later capitals.
TEST_F(LedgerStatement, MovementsOfOneDateFallDueTogether) {
  // Without interest each installment is all capital, which keeps the sums below exact.
  CMP.INT_CONCEPT = "";
  addMovement({.date = kDay1, .valor = 50000});
  addMovement({.date = kDay1, .tipo = "I", .valor = 3000});
  auto s = makeStatement();
  const std::vector<Row> rows = buildSchedule(*s);
  ASSERT_EQ(rows.size(), 11u);  // the ledger row and ten installments
  std::int64_t generated = 0;
  // Starts at 1 to leave out the ledger row, whose capital was not generated.
  for (std::size_t i = 1; i < rows.size(); ++i) generated += rows[i].capital;
  EXPECT_EQ(generated, 1000000 - 53000);
  // The 53,000 of 10 January has fallen due by the first installment, on 15 January, leaving
  // 947,000 to generate: nine capitals of 100,000 and a last one of 47,000.
  EXPECT_EQ(rows.back().capital, 47000);
  EXPECT_DOUBLE_EQ(rows.back().saldo, 0.0);
  EXPECT_DOUBLE_EQ(s->schedule().work().FUT_PENDING, 0.0);
}

}  // namespace

int main(int argc, char** argv) { return schedulefixture::runTests(argc, argv); }
