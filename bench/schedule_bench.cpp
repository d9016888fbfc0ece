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

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_queries.h"

namespace {

namespace data = payroll::data;
using namespace payroll;
using Clock = std::chrono::steady_clock;

constexpr int kFirstYear = 2020;
constexpr int kYears = 40;
constexpr int kMovements = 10000;

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A call that must not fail in a benchmark of good data.
void require(const data::Outcome& outcome) {
  if (outcome.failed()) throw std::runtime_error(rt::toUtf8(outcome.message));
}

bool nextRow(data::File file) {
  const data::Outcome row = data::next(file);
  require(row);
  return row.ok();
}

void fillDatabase() {
  data::createSchema();
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int p = 1; p <= 2; ++p) {
        data::clear(data::File::CPR);
        CPR.TIPO_NOM = "QUIN";
        CPR.CLASE_NOM = "01";
        CPR.Ano = std::to_string(y);
        CPR.MES = twoDigits(m);
        CPR.PERIODO = std::to_string(p);
        CPR.F_INICIAL.setDayNumber(rt::dayNumber(m, p == 1 ? 1 : 16, y));
        CPR.F_FINAL.setDayNumber(p == 1 ? rt::dayNumber(m, 15, y) : rt::dayNumber(m + 1, 1, y) - 1);
        require(data::insert(data::File::CPR));
        // Payroll deducted in the first ten years.
        if (y < kFirstYear + 10) {
          data::clear(data::File::PCD);
          PCD.TIPO_NOM = "QUIN";
          PCD.CLASE_NOM = "01";
          PCD.EMPLEADO = "E100";
          PCD.N_PRESTAMO = "L-1";
          PCD.ANO = std::to_string(y);
          PCD.MES = twoDigits(m);
          PCD.PERIODO = std::to_string(p);
          PCD.CAPITAL_GROSS = 95000;
          PCD.INTEREST = 4000;
          require(data::insert(data::File::PCD));
        }
      }
    }
  }
  const rt::DayNumber first = rt::dayNumber(1, 1, kFirstYear);
  for (int i = 0; i < kMovements; ++i) {
    data::clear(data::File::LIB);
    LIB.EMPLEADO = "E100";
    LIB.N_PRESTAMO = "L-1";
    LIB.FECHA.setDayNumber(first + (i * 7) % (kYears * 365));
    LIB.CONCEPTO = i % 3 == 0 ? "INT" : "CAP";
    LIB.VALOR = 10.0 + i % 50;
    LIB.ESTADO = "A";
    LIB.TIPO = i % 3 == 0 ? "I" : "C";
    require(data::insert(data::File::LIB));
  }
}

void placeLoan() {
  clearRecord(MSP);
  MSP.EMPLEADO = "E100";
  MSP.N_PRESTAMO = "L-1";
  MSP.F_INICIO.setDayNumber(rt::dayNumber(1, 15, kFirstYear));
  MSP.VALOR = 1.0e8;
  MSP.INSTALLMENT = 100000;
  MSP.I = 1.2;
  MSP.INT_DAYS = 15;
  MSP.DAY_BASIS = "C";
  MSP.INT_MODE = "V";
  MSP.AMORTIZACION = 15;
  MSP.DEBT_TOTAL = 5.0e7;
  clearRecord(CMP);
  CMP.CODE = "PL01";
  CMP.INT_CONCEPT = "INT";
  clearRecord(EMP);
  EMP.CODE = "E100";
  EMP.TIPO_NOM = "QUIN";
  EMP.CLASE_NOM = "01";
  clearRecord(TNM);
  TNM.CODE = "QUIN";
}

// The lookups the schedule makes, one per installment, straight through
// the data library: the calendar query read to the first period holding
// the date, then the deduction fetch of that period.
void issueLookups(const std::vector<rt::DayNumber>& dates, lnstm::SqlBuffer& buffer) {
  for (const rt::DayNumber date : dates) {
    const std::string text = lnstm::schedule::calendarQuery("QUIN", "01", rt::yearOf(date));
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
    data::clear(data::File::PCD);
    PCD.TIPO_NOM = "QUIN";
    PCD.CLASE_NOM = "01";
    PCD.EMPLEADO = "E100";
    PCD.N_PRESTAMO = "L-1";
    PCD.ANO = CPR.Ano.view();
    PCD.MES = CPR.MES.view();
    PCD.PERIODO = CPR.PERIODO.view();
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
