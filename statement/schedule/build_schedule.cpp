// The installment schedule: the ledger rows, then one generated
// installment per period until the balance is used up.
//
// Each pass settles the interest (from payroll's deduction for the period
// or from the loan's terms), derives the capital from the fixed
// installment, adds the insurance, marks the installments the loan's
// recorded balance already covers, and advances the date by the period
// with the corrections of the commercial calendar. An installment amount
// that its column cannot hold ends the statement.
#include "statement/schedule/schedule.h"

#include <cmath>
#include <string>

#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/way_out/way_out.h"
#include "statement/progress/progress.h"
#include "statement/schedule/amount_refusals.h"
#include "statement/schedule/loan_rules.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

using payroll::CMP;
using payroll::MSP;

namespace {

// The schedule is complete once nothing is left to pay. The columns hold
// whole units, so a remainder under half a unit (a loan amount with a
// fraction) is nothing left to pay either: no installment could take it,
// and the pass would repeat without end. A balance that is not a finite
// number (a corrupt loan amount) has nothing to schedule.
bool scheduleComplete(const WorkArea& w) {
  return !std::isfinite(w.BALANCE) || w.BALANCE <= 0 || schedule::storesAsZero(w.BALANCE);
}

// The working values of the installment, as the rules of each step leave
// them in the work area.
void keepWorkingValues(WorkArea& w, const schedule::LoanTerms& terms, const schedule::Installment& i,
                       bool interestRule) {
  w.BALANCE = i.balance;
  w.INTEREST = i.interest;
  w.INT_SET = i.interestSet ? 1 : 0;
  w.CAPITAL = i.capital;
  w.INSURANCE = i.insurance;
  w.CAP_DONE = i.capitalDone;
  if (interestRule) {
    w.INT_DAYS = terms.interestDays;
    w.YEAR_DAYS = terms.basis.yearDays();
    w.PERIOD_RATE = terms.periodRate;
  }
}

// "el interes de la cuota del 15.01.2021 (empleado ..., prestamo ...):
// '416666666666666667' no cabe en las 11 cifras de su columna".
std::string unheldMessage(const schedule::UnheldAmount& unheld, double date) {
  const char* column = unheld.column == schedule::LineColumn::Capital    ? "el capital de la cuota"
                       : unheld.column == schedule::LineColumn::Interest ? "el interes de la cuota"
                                                                           : "el seguro de la cuota";
  return schedule::amountRefusal(schedule::onDate(column, static_cast<rt::DayNumber>(date)),
                                 schedule::amountText(unheld.value), schedule::unheldReason(unheld.value, 11));
}

void fillGeneratedRow(QLIRow& QLI, const WorkArea& WRK, const schedule::Installment& i) {
  QLI.FECHA = schedule::dateKey(WRK.DATE);
  QLI.CONCEPTO = "";
  QLI.V_K = i.storedCapital;
  QLI.V_I = i.storedInterest;
  QLI.V_S = i.storedInsurance;
  QLI.SALDO = i.balanceAfter;
  QLI.VAL_POR = "";
  QLI.PAGADO = i.paid ? "!" : "";
}

// The next installment date: the period in days (one byte), corrected on
// the commercial basis at month end, plus what February left over.
void advanceDate(WorkArea& w, ScheduleLocals& LOC, const schedule::LoanTerms& terms) {
  const auto date = static_cast<rt::DayNumber>(w.DATE);
  LOC.DIAPRD = schedule::daysToNextInstallment(terms.periodDays, date, terms.basis);
  w.PREV_DATE = w.DATE;
  w.DATE = w.DATE + LOC.DIAPRD + w.FEB_CARRY;
  w.FEB_CARRY = 0;
}

}  // namespace

// The queues start empty with a clear buffer, as the procedure finds them.
Schedule::Schedule(Progress& progress, WayOut& wayOut)
    : progress_(progress), wayOut_(wayOut), SQL(std::make_unique<SqlBuffer>()) {
  QLI.clear();
  QCP.clear();
}

Schedule::~Schedule() = default;

void Schedule::BuildSchedule() {
  LOC.PAGINT = 0;
  LOC.PAGCAP = 0;
  QCP.free();
  lookups_ = {};  // the calendar and deductions are read anew for this schedule
  WRK.RECORDED_BAL = MSP.DEBT_TOTAL - MSP.PAID_TOTAL;
  WRK.CAP_DONE = 0;
  LoadLedger();
  LOC.PRINCIPAL = MSP.VALOR;
  WRK.DATE = MSP.F_INICIO.dayNumber();
  // The loan's codes and terms, parsed once for every installment.
  const schedule::LoanTerms terms = schedule::termsOf(MSP, CMP, payroll::TNM);

  // The first installment has no deduction looked up: LOC.CONPAG is still
  // 0 from the start of the call. Each later one uses the lookup made at
  // the end of the pass before it.
  for (int installments = 0;; ++installments) {
    progress_.SetProgressTitle(phase_titles::kSchedule);
    progress_.AdvanceProgress();
    ApplyDueFutureAmounts();
    WRK.BALANCE = LOC.PRINCIPAL - WRK.CAP_DONE;
    if (scheduleComplete(WRK)) return;
    // Exactly zero: an installment of a fraction still amortises.
    if (MSP.INSTALLMENT == 0) return;
    // Ended, not printed: a schedule cut short would read as complete.
    if (installments == schedule::kMaxInstallments) {
      rt::messageBox(schedule::kTooManyInstallmentsMessage);
      wayOut_.ExitStatement();
    }
    if (WRK.DATE > schedule::kLastInstallmentDay) {
      rt::messageBox(schedule::kDateBeyondCalendarMessage);
      wayOut_.ExitStatement();
    }

    const schedule::PeriodDeduction deduction{LOC.CONPAG != 0, LOC.PAGINT, LOC.PAGCAP};
    const schedule::Installment installment =
        schedule::computeInstallment(terms, WRK.BALANCE, WRK.FUT_DUE, {WRK.CAP_DONE, WRK.FUT_PENDING}, deduction);
    // Refused, not clamped: a clamped amount would print as a believable
    // figure and carry into every later balance.
    if (installment.unheld) wayOut_.EndOnDataFailure(unheldMessage(*installment.unheld, WRK.DATE));
    keepWorkingValues(WRK, terms, installment, terms.interest != schedule::InterestMode::None && !deduction.found);
    fillGeneratedRow(QLI.buffer(), WRK, installment);
    // Equal dates: the queue puts the generated row after the ledger rows
    // of its date.
    if (installment.listed) QLI.add();

    advanceDate(WRK, LOC, terms);
    AdjustFebruary(terms.basis);
    FetchPeriodDeduction();
  }
}

}  // namespace lnstm
