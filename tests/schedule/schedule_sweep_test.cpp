// A sweep over thousands of generated loans (fixed seed): whatever the
// terms, ledger and deductions, every schedule ends, its rows stay in date
// order, and no row holds an infinite, undefined or out-of-range amount:
// terms that would give one are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/schedule/schedule_terms.h"
#include "tests/schedule/schedule_fixture.h"

namespace {

using namespace schedulefixture;
using payroll::CMP;
using payroll::MSP;
using payroll::TNM;

constexpr int kLoans = 2000;

class Generator {
 public:
  explicit Generator(unsigned seed) : engine_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
  bool chance(double p) { return uniform(0, 1) < p; }
  template <class T, std::size_t N>
  const T& pick(const T (&options)[N]) { return options[integer(0, static_cast<int>(N) - 1)]; }
  // An amount with a fraction of a unit.
  double amount(double lo, double hi) { return std::floor(uniform(lo, hi)) + pick(kFractions); }

 private:
  static constexpr double kFractions[] = {0.0, 0.0, 0.5, 0.3, 0.7, 0.49999999999999994, 0.25};
  std::mt19937_64 engine_;
};

struct Loan {
  std::string number;
  double valor = 0;
  double installment = 0;
  double ledgerTotal = 0;  // sum of the sizes of every ledger amount
  bool hasLedger = false;
  bool absurd = false;     // a rate or insurance factors far beyond any loan's
};

// Places the loan's terms in the buffers and its ledger and deductions in
// the database.
Loan placeRandomLoan(Generator& g, int index) {
  static const char* const kBases[] = {"C", "c", "J", "j", "", "X"};
  static const char* const kModes[] = {"A", "V", "V", "a", ""};
  static const char* const kKinds[] = {"C", "M", "", " ", "I", "S", "X"};
  static const std::int32_t kPeriods[] = {15, 15, 30, 7, 14, 45, 256, -5, 0};
  static const std::int32_t kInterestDays[] = {15, 30, 0, 365};
  static const double kDivisors[] = {0, 1, 4, 0.001};
  static const double kFactors[] = {1, 2.5, 1e308};

  Loan loan;
  loan.number = "S" + std::to_string(index);
  placeExampleLoan();
  MSP.N_PRESTAMO = loan.number;

  loan.valor = g.chance(0.03) ? -g.amount(0, 1000) : g.amount(1, 5.0e7);
  const double divisions = g.uniform(1, 30);
  loan.installment = g.chance(0.02) ? 0.0 : g.amount(0, loan.valor / divisions + 1);
  MSP.VALOR = loan.valor;
  MSP.INSTALLMENT = loan.installment;
  MSP.I = g.chance(0.01) ? 1e300 : g.chance(0.03) ? -g.uniform(0, 30) : g.uniform(0, 40);
  MSP.INT_DAYS = g.pick(kInterestDays);
  MSP.DAY_BASIS = g.pick(kBases);
  MSP.INT_MODE = g.pick(kModes);
  MSP.AMORTIZACION = g.pick(kPeriods);
  const rt::DayNumber start = day(2021, 1, 1) + g.integer(0, 365);
  MSP.F_INICIO.setDayNumber(start);
  MSP.DEBT_TOTAL = g.amount(0, loan.valor > 0 ? loan.valor : 1);
  MSP.PAID_TOTAL = g.amount(0, loan.valor > 0 ? loan.valor / 2 : 1);
  MSP.FACTOR = g.chance(0.5) ? g.uniform(0, 2) : 0;

  CMP.INT_CONCEPT = g.chance(0.8) ? "INT" : "";
  CMP.INS_CONCEPT = g.chance(0.5) ? "SEG" : "";
  CMP.INS_FLOOR = g.amount(0, 1.0e6);
  TNM.INS_DIVISOR = g.pick(kDivisors);
  TNM.INS_FACTOR_A = g.pick(kFactors);
  TNM.INS_FACTOR_B = g.pick(kFactors);
  loan.absurd = MSP.I == 1e300 || TNM.INS_FACTOR_A == 1e308 || TNM.INS_FACTOR_B == 1e308;

  const int movements = g.chance(0.5) ? 0 : g.integer(1, 6);
  for (int m = 0; m < movements; ++m) {
    Movement mv;
    mv.loan = loan.number.c_str();
    mv.date = start + g.integer(-60, 400);
    mv.tipo = g.pick(kKinds);
    mv.valor = g.chance(0.2) ? -g.amount(0, 1.0e5) : g.amount(0, loan.valor > 0 ? loan.valor / 3 : 1.0e5);
    mv.estado = g.chance(0.15) ? "" : "A";
    mv.valorAlt = g.chance(0.2) ? g.amount(0, 1.0e5) : 0;
    mv.valPor = g.chance(0.2) ? "P" : "";
    mv.valorP = g.amount(0, 1.0e5);
    addMovement(mv);
    loan.ledgerTotal += std::fabs(mv.valor) + std::fabs(mv.valorAlt) + std::fabs(mv.valorP);
    loan.hasLedger = loan.hasLedger || mv.estado[0] != '\0';
  }

  const int deductions = g.chance(0.6) ? 0 : g.integer(1, 4);
  for (int d = 0; d < deductions; ++d) {
    const int year = 2021 + g.integer(0, 1);
    const int month = g.integer(1, 12);
    const std::string y = std::to_string(year);
    const std::string mo = (month < 10 ? "0" : "") + std::to_string(month);
    const char* period = g.chance(0.5) ? "1" : "2";
    const double gross = g.amount(0, 2.0e5);
    const double offset = g.chance(0.3) ? gross : g.amount(0, 1.0e4);
    try {
      addDeduction({y.c_str(), mo.c_str(), period, gross, offset, g.amount(0, 2.0e4), loan.number.c_str()});
    } catch (const std::runtime_error&) {
      // The same period drawn twice: one deduction is enough.
    }
  }
  return loan;
}

TEST(ScheduleSweep, EveryLoanEndsWithSoundRows) {
  ScheduleDatabase db{ScheduleDatabase::InMemory{}};
  addBiweeklyCalendar(2021, 2022);
  Generator g(20210115);
  int limited = 0;

  for (int i = 0; i < kLoans; ++i) {
    const Loan loan = placeRandomLoan(g, i);
    SCOPED_TRACE("loan " + loan.number);
    auto s = makeStatement();
    std::vector<Row> rows;
    bool refused = false;
    const rt::ThreadMessages said;
    try {
      rows = buildSchedule(*s);
    } catch (const lnstm::ExitStatementSignal&) {
      refused = true;
    }
    const std::string shown = said.text();
    if (refused) {
      // Refused for absurd terms, with its message: past a limit, or an
      // amount its column cannot hold (only absurd terms come to one).
      const bool pastALimit = shown.find(lnstm::schedule::kTooManyInstallmentsMessage) != std::string::npos ||
                              shown.find(lnstm::schedule::kDateBeyondCalendarMessage) != std::string::npos;
      if (pastALimit) ++limited;
      const bool unheldAmount = shown.starts_with("Valor no valido en ");
      EXPECT_TRUE(pastALimit || unheldAmount) << shown;
      if (unheldAmount) {
        EXPECT_TRUE(loan.absurd) << shown;
      }
    }

    const double bound = std::fabs(loan.valor) + loan.ledgerTotal + 1;
    double generatedCapital = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      ASSERT_TRUE(std::isfinite(row.saldo)) << "row " << r;
      ASSERT_LE(std::fabs(row.saldo), bound) << "row " << r;
      ASSERT_LE(std::fabs(static_cast<double>(row.capital)), bound) << "row " << r;
      if (r > 0) {
        ASSERT_LE(rows[r - 1].date, row.date) << "row " << r;
      }
      if (!row.concepto.empty()) continue;  // a ledger row: amounts as recorded
      ASSERT_GE(row.interest, 0) << "row " << r;
      ASSERT_GE(row.insurance, 0) << "row " << r;
      generatedCapital += static_cast<double>(row.capital);
    }
    // Without a ledger the capitals pay the loan off, to the half unit.
    if (!loan.hasLedger && !rows.empty()) {
      EXPECT_NEAR(generatedCapital, loan.valor, 0.5);
      EXPECT_LT(std::fabs(rows.back().saldo), 0.5 + 1e-9);
    }
  }
  // Real-looking terms almost never need the limit.
  EXPECT_LT(limited, kLoans / 100);
}

}  // namespace

int main(int argc, char** argv) { return schedulefixture::runTests(argc, argv); }
