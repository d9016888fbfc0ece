// The generated payroll of many loans (see generated_payroll.h).
#include "tests/support/generated_payroll.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "payroll/data/connection.h"
#include "payroll/data/demo.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"

namespace lnstm::test {
namespace {

namespace data = payroll::data;
using data::File;
using payroll::EMP;
using payroll::LIB;
using payroll::MSP;
using payroll::PCD;

// Fills the database with the demo and then with random but repeatable loans. For each employee
// the main loop writes the employee's record, then for each loan number the loan, its movements
// and its deductions, with the terms drawn for the loan passed on to the last two. Records are
// built in shared areas (EMP, MSP, LIB, PCD) that are cleared, filled and handed to this function,
// which throws on a refusal and so ends the run before the commit. All draws come from one
// generator, so adding or moving a draw changes everything generated after it.
void put(File file) {
  const data::Outcome written = data::insert(file);
  if (!written.ok()) throw std::runtime_error("generated payroll refused: " + rt::toUtf8(written.message));
}

rt::StoredDate stored(rt::DayNumber day) {
  rt::StoredDate d;
  d.setDayNumber(day);
  return d;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // Both ends are included. The engine's sequence is fixed by the C++ standard but the
  // distribution's is not, so another standard library may give other values for the same seed.
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Draws 1 to 100, so 0 is never true and 100 always is. A draw is used up either way.
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[static_cast<std::size_t>(between(0, int(N) - 1))]; }

 private:
  std::mt19937 random_;
};

struct EmployeeOf {
  std::string code;
  std::string type;  // QUIN or MENS
  std::string cls;   // 01 or 02 (QUIN only)
};

EmployeeOf employee(Generator& g, std::size_t n) {
  static const char* const surnames[] = {"Muñoz", "Peña", "Gómez", "Ibáñez", "Castaño", "Zúñiga", "Ortiz", "Londoño"};
  static const char* const names[] = {"José", "Begoña", "Iñaki", "Ángela", "Óscar", "Lucía", "Martín", "Inés"};
  EmployeeOf e;
  // Employee 7 becomes "20/7" and employee 104 "20/104", while employee 8 becomes "2008". The
  // plain codes start at 2001, clear of the demo's 1001 to 1005.
  e.code = n % 97 == 7 ? "20/" + std::to_string(n) : std::to_string(2000 + n);  // a slash no file name takes
  e.type = g.chance(60) ? "QUIN" : "MENS";
  // The second draw happens only for QUIN, so the two types use up different numbers of draws.
  e.cls = e.type == "QUIN" && g.chance(30) ? "02" : "01";
  data::clear(File::EMP);
  EMP.CODE = e.code;
  EMP.SURNAMES = rt::fromUtf8(std::string(g.pick(surnames)) + " " + g.pick(surnames));
  EMP.NAMES = rt::fromUtf8(g.pick(names));
  EMP.TIPO_NOM = e.type;
  EMP.CLASE_NOM = e.cls;
  put(File::EMP);
  return e;
}

// The loan's terms: one installment every 15 or 30 days from a first date
// in 2021 to 2025, so that every installment falls in the calendar.
struct Terms {
  rt::DayNumber first = 0;
  int term = 0;
  int every = 0;
  double amount = 0;
  double installment = 0;
};

Terms loan(Generator& g, const EmployeeOf& e, const std::string& number) {
  static const char* const classes[] = {"LIBR", "CALA", "ANTI", "VIVI"};
  static const char* const forms[] = {"NOM", "CAJ", "TRF", "OTRA"};  // OTRA: no such form, printed blank
  Terms t;
  t.every = e.type == "MENS" ? 30 : 15;
  t.term = g.between(3, 36);
  const int year = g.between(2021, 2025);
  const int month = g.between(1, 12);
  // Day 0 of the next month stands for the last day of this one, which relies on dayNumber
  // accepting day 0, and month 13 for December. Day 28 exists in every month.
  const int day = t.every == 15 ? (g.chance(50) ? 15 : rt::dayOf(rt::dayNumber(month + 1, 0, year))) : 28;
  t.first = rt::dayNumber(month, day, year);
  t.amount = 100000.0 * g.between(5, 300);
  // For 1200000 over 12 installments with 5 drawn, this gives 100000 + 5000 = 105000. The value is
  // not rounded here; the ledger and the deductions round their shares of it.
  t.installment = std::max(10000.0, t.amount / t.term + 1000.0 * g.between(0, 40));
  const char* cls = g.pick(classes);
  data::clear(File::MSP);
  MSP.EMPLEADO = e.code;
  MSP.N_PRESTAMO = number;
  MSP.DESCRIPCION = rt::fromUtf8(std::string("Préstamo ") + cls + " " + number);
  MSP.CLASE_PRE = cls;
  // The ranges 10 to 40 and 1 to 9 do not overlap, so the loan date always comes before the
  // approval, and the approval before the first installment.
  MSP.F_PRESTAMO = stored(t.first - g.between(10, 40));
  MSP.F_APROBADO = stored(t.first - g.between(1, 9));
  MSP.F_INICIO = stored(t.first);
  MSP.VALOR = t.amount;
  MSP.INSTALLMENT = t.installment;
  MSP.I = std::string(cls) == "ANTI" ? 0.0 : 1.0 * g.between(6, 30);
  MSP.FACTOR = 1.0 * g.between(0, 30);
  MSP.DEBT_TOTAL = t.amount;
  MSP.PAID_TOTAL = 0;
  MSP.PLAZO = t.term;
  MSP.AMORTIZACION = t.every;
  MSP.INT_DAYS = t.every;
  MSP.INT_MODE = g.chance(70) ? "V" : "A";
  MSP.DAY_BASIS = g.chance(80) ? "C" : "J";
  MSP.FORMAPAGO = g.pick(forms);
  MSP.NONEXEMPT = g.chance(20) ? 1000.0 * g.between(1, 100) : 0.0;
  put(File::MSP);
  return t;
}

void movement(const EmployeeOf& e, const std::string& number, rt::DayNumber when, const char* kind,
              const char* payrollConcept, double amount, double alternative, const char* state) {
  // Clearing first keeps fields that are not set below, such as the VAL_POR and VALOR_P of an
  // extraordinary payment, from carrying over from the previous record.
  data::clear(File::LIB);
  LIB.EMPLEADO = e.code;
  LIB.N_PRESTAMO = number;
  LIB.FECHA = stored(when);
  LIB.TIPO = kind;
  LIB.CONCEPTO = payrollConcept;
  LIB.VALOR = amount;
  LIB.VALOR_ALT = alternative;
  LIB.ESTADO = state;
  put(File::LIB);
}

// Some installments recorded as paid (capital, interest, now and then
// insurance, an amount actually deducted, a cancelled movement), and now
// and then an extraordinary payment taken by portion.
void ledger(Generator& g, const EmployeeOf& e, const std::string& number, const Terms& t) {
  // At most 8 installments are recorded, at positions 0 to 7. The deductions start at position 8
  // or later and count on this limit to stay clear of them.
  const int paid = g.between(0, std::min(t.term, 8));
  for (int i = 0; i < paid; ++i) {
    const rt::DayNumber when = t.first + i * t.every;
    // Capital takes 80% and interest 20%, each rounded by itself: 105000 gives 84000 and 21000.
    const double capital = std::round(t.installment * 0.8);
    movement(e, number, when, "C", "K100", capital, g.chance(10) ? capital + 500.0 : 0.0, g.chance(5) ? "" : "A");
    movement(e, number, when, "I", "I200", std::round(t.installment * 0.2), 0.0, "A");
    if (g.chance(30)) movement(e, number, when, "S", "S300", 450.0, 0.0, "A");
  }
  if (g.chance(15)) {
    data::clear(File::LIB);
    LIB.EMPLEADO = e.code;
    LIB.N_PRESTAMO = number;
    // Falls three days after the first installment not recorded. With 4 paid every 15 days that is
    // first + 63; with none paid it is first + 3.
    LIB.FECHA = stored(t.first + paid * t.every + 3);
    LIB.TIPO = "C";
    LIB.CONCEPTO = "A400";
    LIB.VALOR = 200000.0;
    LIB.VAL_POR = "P";
    LIB.VALOR_P = 180000.0;
    LIB.ESTADO = "A";
    put(File::LIB);
  }
}

// What payroll deducted in a few periods after the recorded ones.
void deductions(Generator& g, const EmployeeOf& e, const std::string& number, const Terms& t) {
  const int count = g.chance(40) ? g.between(1, 3) : 0;
  std::set<std::string> periods;  // one deduction per period: the key of PCD
  for (int i = 0; i < count; ++i) {
    // The start is drawn anew on each pass, so two passes can meet: 10 + 0 and then 9 + 1 give the
    // same date.
    const rt::DayNumber when = t.first + (g.between(8, 12) + i) * t.every;
    const rt::CivilDate d = rt::civilDate(when);
    // Monthly employees have only period "01"; the others get "02" from day 16 on.
    const std::string period = e.type == "MENS" || d.day <= 15 ? "01" : "02";
    // A repeated period is skipped rather than redrawn, so fewer than count records may be
    // written.
    if (!periods.insert(std::to_string(d.year) + twoDigits(d.month) + period).second) continue;
    data::clear(File::PCD);
    PCD.TIPO_NOM = e.type;
    PCD.CLASE_NOM = e.cls;
    PCD.EMPLEADO = e.code;
    PCD.N_PRESTAMO = number;
    PCD.ANO = std::to_string(d.year);
    PCD.MES = twoDigits(d.month);
    PCD.PERIODO = period;
    PCD.CAPITAL_GROSS = std::round(t.installment * 0.85);
    PCD.CAPITAL_OFFSET = g.chance(30) ? 3000.0 : 0.0;
    PCD.INTEREST = std::round(t.installment * 0.15);
    put(File::PCD);
  }
}

// Loan numbers: mostly plain, some with a blank, and for some employees a
// pair whose safe names meet.
std::vector<std::string> loanNumbers(Generator& g, std::size_t employee) {
  // Returns before any draw and takes precedence over the numbers with a blank. Employees 5 and 58
  // are the first to get this pair.
  if (employee % 53 == 5) return {"P.1", "P_1"};
  std::vector<std::string> numbers;
  // Employee 3 gets "P 1" and so on, employee 4 "L-4-1". "P 1" comes back for employee 64, so a
  // loan is identified only together with its employee.
  const int count = g.between(1, 3);
  for (int i = 1; i <= count; ++i)
    numbers.push_back(employee % 61 == 3 ? "P " + std::to_string(i) : "L-" + std::to_string(employee) + "-" + std::to_string(i));
  return numbers;
}

}  // namespace

// Returns the keys of the demo's loans and the generated ones, sorted. With loans at 0 the loop
// does not run and only the five demo keys come back.
std::vector<payroll::data::LoanKey> createGeneratedPayroll(std::size_t loans, unsigned seed) {
  payroll::demo::createDemo();
  // These keys are written by hand and must match the loans createDemo makes. Their count is the 5
  // added to loans in the loop below, so the two change together.
  std::vector<data::LoanKey> keys = {{"1001", "P-2021-001"}, {"1002", "P-2021-002"}, {"1003", "P-2022-001"},
                                     {"1004", "P-2022-002"}, {"1005", "P-2023-001"}};
  Generator g(seed);
  data::detail::Transaction transaction;
  for (std::size_t n = 1; keys.size() < loans + 5; ++n) {
    const EmployeeOf e = employee(g, n);
    for (const std::string& number : loanNumbers(g, n)) {
      // The last employee may have more numbers than are still wanted. Stopping here keeps the
      // total exact, and every employee created still has at least one loan.
      if (keys.size() >= loans + 5) break;
      const Terms t = loan(g, e, number);
      ledger(g, e, number, t);
      deductions(g, e, number, t);
      keys.push_back({rt::toUtf8(e.code), number});
    }
  }
  transaction.commit();
  // Empties the shared record areas, so that code run afterwards does not find the last generated
  // record in them.
  for (File f : {File::MSP, File::EMP, File::LIB, File::PCD}) data::clear(f);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace lnstm::test
