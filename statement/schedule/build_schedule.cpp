// The installment schedule: the ledger rows, then one generated
// installment per period until the balance is used up.
//
// Each pass settles the interest (from payroll's deduction for the period
// or from the loan's terms), derives the capital from the fixed
// installment, adds the insurance, marks the installments the loan's
// recorded balance already covers, and advances the date by the period
// with the corrections of the commercial calendar.
#include <cmath>

#include "payroll_data/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

using payroll::CMP;
using payroll::MSP;

namespace {

bool bearsInterest() {
  return !CMP.INT_CONCEPT.blank() && (rt::sameText(MSP.INT_MODE, "A") || rt::sameText(MSP.INT_MODE, "V"));
}

bool bearsInsurance() { return !CMP.INS_CONCEPT.blank() && MSP.FACTOR > 0; }

// The schedule is complete once nothing is left to pay. The columns hold
// whole units, so a remainder under half a unit (a loan amount with a
// fraction) is nothing left to pay either: no installment could take it,
// and the pass would repeat without end. A balance that is not a finite
// number (a corrupt loan amount) has nothing to schedule.
bool scheduleComplete(const WorkArea& w) {
  return !std::isfinite(w.BALANCE) || w.BALANCE <= 0 || schedule::storesAsZero(w.BALANCE);
}

// Interest from payroll's deduction for the period when there was one,
// else from the loan's terms; a class without interest bears none, and the
// amounts due then simply count as capital done.
void settleInterest(Statement& s) {
  s.WRK.INTEREST = 0;
  s.WRK.INT_SET = 0;
  if (bearsInterest()) {
    if (s.LOC.CONPAG != 0) {
      // The amounts that fell due in a period payroll deducted for leave
      // the pending total without reaching the balance.
      s.WRK.INTEREST = static_cast<double>(s.LOC.PAGINT);
    } else {
      s.ComputeInterest();
    }
    s.WRK.INT_SET = 1;
  }
  if (s.WRK.INT_SET == 0) s.WRK.CAP_DONE += s.WRK.FUT_DUE;
}

// Capital: what the installment leaves after interest, or payroll's
// deducted capital; never more than leaves the future amounts still to
// come, never more than the balance; and an installment that cannot reduce
// the balance takes all of it and is the last.
double deriveCapital(const Statement& s) {
  const WorkArea& w = s.WRK;
  double capital = MSP.INSTALLMENT - w.INTEREST;
  if (s.LOC.CONPAG != 0 && s.LOC.PAGCAP.value() > 0) capital = static_cast<double>(s.LOC.PAGCAP);
  if (w.FUT_PENDING > w.BALANCE - capital) capital = w.BALANCE - w.FUT_PENDING;
  if (capital > w.BALANCE) capital = w.BALANCE;
  // A capital under half a unit stores as 0 and would leave the balance
  // where it was, pass after pass (an installment a fraction above its
  // interest, or a balance a fraction above the future amounts still to
  // come): it counts as the zero it stores as.
  if (capital <= 0 || schedule::storesAsZero(capital)) capital = w.BALANCE;
  return capital;
}

void fillGeneratedRow(Statement& s) {
  WorkArea& w = s.WRK;
  s.QLI.FECHA = schedule::dateKey(w.DATE);
  s.QLI.V_I = w.INTEREST;
  s.QLI.V_K = w.CAPITAL;
  w.INSURANCE = 0;
  if (bearsInsurance()) s.ComputeInsurance();
  s.QLI.V_S = w.INSURANCE;
  s.QLI.CONCEPTO = "";
  s.QLI.VAL_POR = "";
  s.QLI.PAGADO = "";
  // The balance after the installment follows the capital as the row
  // stores it, so the printed columns add up.
  s.QLI.SALDO = s.LOC.PRINCIPAL - (w.CAP_DONE + static_cast<double>(s.QLI.V_K));
  // The loan's record shows less debt than this installment starts from.
  if (w.RECORDED_BAL < w.BALANCE) s.QLI.PAGADO = "!";
}

// The next installment date: the period in days (one byte), corrected on
// the commercial basis at month end, plus what February left over.
void advanceDate(Statement& s) {
  WorkArea& w = s.WRK;
  const auto date = static_cast<rt::DayNumber>(w.DATE);
  s.LOC.DIAPRD = schedule::daysToNextInstallment(MSP.AMORTIZACION, date, schedule::isCommercialBasis(MSP.DAY_BASIS));
  w.PREV_DATE = w.DATE;
  w.DATE = w.DATE + s.LOC.DIAPRD + w.FEB_CARRY;
  w.FEB_CARRY = 0;
}

}  // namespace

void Statement::BuildSchedule() {
  LOC.PAGINT = 0;
  LOC.PAGCAP = 0;
  QCP.free();
  lookups = {};  // the calendar and deductions are read anew for this schedule
  WRK.RECORDED_BAL = MSP.DEBT_TOTAL - MSP.PAID_TOTAL;
  WRK.CAP_DONE = 0;
  LoadLedger();
  LOC.PRINCIPAL = MSP.VALOR;
  WRK.DATE = MSP.F_INICIO.dayNumber();

  // The first installment has no deduction looked up: LOC.CONPAG is still
  // 0 from the start of the call. Each later one uses the lookup made at
  // the end of the pass before it.
  for (int installments = 0;; ++installments) {
    SetProgressTitle(schedule::kSchedulePhaseTitle);
    AdvanceProgress();
    ApplyDueFutureAmounts();
    WRK.BALANCE = LOC.PRINCIPAL - WRK.CAP_DONE;
    if (scheduleComplete(WRK)) return;
    // Exactly zero: an installment of a fraction still amortises.
    if (MSP.INSTALLMENT == 0) return;
    // Ended, not printed: a schedule cut short would read as complete.
    if (installments == schedule::kMaxInstallments) {
      rt::messageBox(schedule::kTooManyInstallmentsMessage);
      ExitStatement();
    }
    if (WRK.DATE > schedule::kLastInstallmentDay) {
      rt::messageBox(schedule::kDateBeyondCalendarMessage);
      ExitStatement();
    }

    settleInterest(*this);
    WRK.CAPITAL = deriveCapital(*this);
    fillGeneratedRow(*this);
    // Equal dates: the queue puts the generated row after the ledger rows
    // of its date.
    if (WRK.CAPITAL + WRK.INTEREST > 0) QLI.add();
    WRK.CAP_DONE += static_cast<double>(QLI.V_K);

    advanceDate(*this);
    AdjustFebruary();
    FetchPeriodDeduction();
  }
}

}  // namespace lnstm
