// The installment rules as values (loan_rules.h).
#include "statement/schedule/loan_rules.h"

#include <cmath>

#include "runtime/text/fixed_text.h"

namespace lnstm::schedule {

InterestMode interestModeOf(std::string_view code) {
  if (rt::sameText(code, "A")) return InterestMode::InAdvance;
  if (rt::sameText(code, "V")) return InterestMode::Overdue;
  return InterestMode::None;
}

MovementKind movementKindOf(std::string_view kind) {
  if (rt::isBlank(kind) || rt::sameText(kind, "C") || rt::sameText(kind, "M")) return MovementKind::Capital;
  if (rt::sameText(kind, "I")) return MovementKind::Interest;
  if (rt::sameText(kind, "S")) return MovementKind::Insurance;
  return MovementKind::Other;
}

// A payroll type without a divisor bears no insurance. Factors whose
// product is beyond any number give it as it comes (infinite, or not a
// number): the installment refuses it rather than print it as 0.
double insuranceOf(const payroll::MSPRecord& loan, const payroll::TNMRecord& payrollType) {
  const double divisor = payrollType.INS_DIVISOR * 1000;
  if (divisor == 0) return 0;
  return ((loan.FACTOR / 100) * loan.VALOR * payrollType.INS_FACTOR_B * payrollType.INS_FACTOR_A) / divisor;
}

LoanTerms termsOf(const payroll::MSPRecord& loan, const payroll::CMPRecord& loanClass,
                  const payroll::TNMRecord& payrollType) {
  LoanTerms t;
  t.principal = loan.VALOR;
  t.installment = loan.INSTALLMENT;
  t.recordedBalance = loan.DEBT_TOTAL - loan.PAID_TOTAL;
  t.periodDays = loan.AMORTIZACION;
  t.interest = loanClass.INT_CONCEPT.blank() ? InterestMode::None : interestModeOf(loan.INT_MODE);
  t.interestDays = loan.INT_DAYS.get();
  t.basis = DayBasis::of(loan.DAY_BASIS);
  t.periodRate = periodRate(loan.I, t.basis.yearDays(), t.interestDays);
  t.bearsInsurance = !loanClass.INS_CONCEPT.blank() && loan.FACTOR > 0 && loanClass.INS_FLOOR < loan.VALOR;
  t.insurance = insuranceOf(loan, payrollType);
  return t;
}

namespace {

// Capital: what the installment leaves after interest, or payroll's
// deducted capital; never more than leaves the future amounts still to
// come, never more than the balance; and an installment that cannot reduce
// the balance takes all of it and is the last. A capital under half a
// unit stores as 0 and would leave the balance where it was, pass after
// pass: it counts as the zero it stores as.
double capitalOf(const LoanTerms& terms, const Installment& i, double futurePending, const PeriodDeduction& d) {
  double capital = terms.installment - i.interest;
  if (d.found && d.capital.value() > 0) capital = static_cast<double>(d.capital);
  if (futurePending > i.balance - capital) capital = i.balance - futurePending;
  if (capital > i.balance) capital = i.balance;
  if (capital <= 0 || storesAsZero(capital)) capital = i.balance;
  return capital;
}

// The first amount of the installment whose column cannot hold it: the
// interest as computed before it was rounded (a negative one bears none),
// the capital, the insurance.
std::optional<UnheldAmount> firstUnheld(const Installment& i, double unroundedInterest) {
  if (!rt::Decimal11::holds(unroundedInterest)) return UnheldAmount{LineColumn::Interest, unroundedInterest};
  if (!rt::Decimal11::holds(i.capital)) return UnheldAmount{LineColumn::Capital, i.capital};
  if (!rt::Decimal11::holds(i.insurance)) return UnheldAmount{LineColumn::Insurance, i.insurance};
  return std::nullopt;
}

}  // namespace

Installment computeInstallment(const LoanTerms& terms, double balance, double due, const RunningState& state,
                               const PeriodDeduction& deduction) {
  Installment i;
  double unroundedInterest = 0;
  i.balance = balance;
  i.capitalDone = state.capitalDone;
  // Interest from payroll's deduction for the period when there was one
  // (the amounts that fell due then leave the pending total without
  // reaching the balance), else from the loan's terms, the due amounts
  // taken off the balance before ("A") or after ("V") it; a class without
  // interest bears none, and the due amounts simply count as capital done.
  if (terms.interest != InterestMode::None) {
    if (deduction.found) {
      i.interest = static_cast<double>(deduction.interest);
      unroundedInterest = i.interest;
    } else {
      if (terms.interest == InterestMode::InAdvance) {
        i.balance -= due;
        i.capitalDone += due;
      }
      const double product = i.balance * terms.periodRate;
      unroundedInterest = product > 0 || std::isnan(product) ? product : 0.0;
      i.interest = periodInterest(i.balance, terms.periodRate);
      if (terms.interest == InterestMode::Overdue) {
        i.balance -= due;
        i.capitalDone += due;
      }
    }
    i.interestSet = true;
  } else {
    i.capitalDone += due;
  }
  i.capital = capitalOf(terms, i, state.futurePending, deduction);
  i.insurance = terms.bearsInsurance && i.balance > 0 ? terms.insurance : 0.0;
  i.unheld = firstUnheld(i, unroundedInterest);
  i.storedInterest = i.interest;
  i.storedCapital = i.capital;
  i.storedInsurance = i.insurance;
  // The balance after the installment follows the capital as the row
  // stores it, so the printed columns add up.
  i.balanceAfter = terms.principal - (i.capitalDone + static_cast<double>(i.storedCapital));
  // The loan's record shows less debt than this installment starts from.
  i.paid = terms.recordedBalance < i.balance;
  i.listed = i.capital + i.interest > 0;
  i.capitalDone += static_cast<double>(i.storedCapital);
  return i;
}

}  // namespace lnstm::schedule
