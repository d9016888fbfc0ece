// The cost of the schedule against the cost of the data it reads.
//
// A loan of about 1,000 biweekly installments with a ledger of 10,000
// movements and a 40-year biweekly payroll calendar on SQLite: prints the
// time of BuildSchedule and, in the same run, the time of issuing the
// calendar query and the deduction fetch of every installment straight
// through the data library (what the schedule did before it read the
// calendar and the deductions once), and their ratio: the whole schedule,
// ledger included, against the lookups alone it no longer makes.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_queries.h"
#include "tests/support/example_loan.h"

namespace {

namespace data = payroll::data;
using namespace payroll;
using Clock = std::chrono::steady_clock;

constexpr int kFirstYear = 2020;
constexpr int kYears = 40;
constexpr int kMovements = 10000;

// A call that must not fail in a benchmark of good data.
void require(const data::Outcome& outcome) {
  if (outcome.failed()) throw std::runtime_error(rt::toUtf8(outcome.message));
}

bool nextRow(data::File file) {
  const data::Outcome row = data::next(file);
  require(row);
  return row.ok();
}

// The example's calendar over kYears, payroll deducting in the first ten,
// and a ledger of kMovements spread over the years.
void fillDatabase() {
  namespace ex = lnstm::test;
  data::createSchema();
  ex::addBiweeklyCalendar(kFirstYear, kFirstYear + kYears - 1);
  for (int y = kFirstYear; y < kFirstYear + 10; ++y) {
    const std::string year = std::to_string(y);
    for (int m = 1; m <= 12; ++m) {
      const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
      for (const char* period : {"1", "2"})
        ex::addDeduction({.year = year.c_str(), .month = month.c_str(), .period = period, .gross = 95000,
                          .interest = 4000});
    }
  }
  const rt::DayNumber first = rt::dayNumber(1, 1, kFirstYear);
  for (int i = 0; i < kMovements; ++i) {
    const bool interest = i % 3 == 0;
    ex::addMovement({.date = first + (i * 7) % (kYears * 365),
                     .tipo = interest ? "I" : "C",
                     .valor = 10.0 + i % 50,
                     .concepto = interest ? "INT" : "CAP"});
  }
}

// The example loan, larger (about 1,000 installments) and at a lower rate,
// from the calendar's first year.
void placeLoan() {
  lnstm::test::ExampleLoan example = lnstm::test::exampleLoan();
  example.loan.F_INICIO.setDayNumber(rt::dayNumber(1, 15, kFirstYear));
  example.loan.VALOR = 1.0e8;
  example.loan.I = 1.2;
  example.loan.DEBT_TOTAL = 5.0e7;
  lnstm::test::placeInBuffers(example);
}

// The lookups the schedule makes, one per installment, straight through
// the data library: the calendar query read to the first period holding
// the date, then the deduction fetch of that period.
void issueLookups(const std::vector<rt::DayNumber>& dates, lnstm::SqlBuffer& buffer) {
  for (const rt::DayNumber date : dates) {
    const std::string text = lnstm::schedule::calendarQuery(lnstm::test::kExamplePayrollType,
                                                                    lnstm::test::kExamplePayrollClass, rt::yearOf(date));
    buffer = text;
    require(data::setSql(data::File::CPR, buffer.trimmed()));
    bool found = false;
    while (nextRow(data::File::CPR)) {
      if (CPR.F_INICIAL.dayNumber() <= date && date <= CPR.F_FINAL.dayNumber()) {
        found = true;
        break;
      }
    }
    if (!found) continue;
    lnstm::test::placeDeductionKey(CPR.Ano.view(), CPR.MES.view(), CPR.PERIODO.view());
    require(data::fetch(data::Key::PCDLLAVE));
  }
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  rt::setInteractive(false);
  QTemporaryDir dir;
  data::open((dir.path() + "/bench.sqlite").toStdString());
  fillDatabase();
  placeLoan();

  lnstm::Statement statement;
  statement.progress().StartPhase(1000);
  const auto scheduleStart = Clock::now();
  statement.schedule().BuildSchedule();
  const auto scheduleTime = Clock::now() - scheduleStart;

  // The dates the schedule looked up: every generated installment after
  // the first, and the date after the last.
  std::vector<rt::DayNumber> dates;
  auto& QLI = statement.schedule().lines();
  for (std::size_t i = 1; i <= QLI.records(); ++i) {
    QLI.get(i);
    if (QLI.CONCEPTO.blank()) dates.push_back(rt::dayFromKey(QLI.FECHA));
  }
  const std::size_t installments = dates.size();
  if (!dates.empty()) dates.erase(dates.begin());
  dates.push_back(static_cast<rt::DayNumber>(statement.schedule().work().DATE));

  lnstm::SqlBuffer buffer;
  const auto lookupStart = Clock::now();
  issueLookups(dates, buffer);
  const auto lookupTime = Clock::now() - lookupStart;

  std::printf("installments generated     %zu\n", installments);
  std::printf("ledger movements           %d\n", kMovements);
  std::printf("BuildSchedule              %.3f s\n", seconds(scheduleTime));
  std::printf("calendar + deduction only  %.3f s (%zu lookups)\n", seconds(lookupTime), dates.size());
  std::printf("ratio                      %.2f (target at most 1.3)\n",
              seconds(scheduleTime) / seconds(lookupTime));
  data::close();
  return 0;
}
