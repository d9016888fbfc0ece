// The installment rules as values: the loan's codes parsed once, where its
// records are read, and one installment computed as a function of the
// loan's terms, the running state and the period's deduction, so that the
// rules are tested on their own (tests/schedule/loan_rules_test.cpp)
// without a database or a statement.
//
// The case rules of the codes stay as documented (docs/schedule.md): the
// interest mode "A" or "V" exactly (trailing blanks aside); the day basis
// as DayBasis reads it (schedule_terms.h); a movement kind "C", "M", empty
// or blank is capital, "I" interest, "S" insurance.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm::schedule {

enum class InterestMode { None, InAdvance, Overdue };
enum class MovementKind { Capital, Interest, Insurance, Other };

// "A": the due amounts leave the balance before the interest; "V": after.
InterestMode interestModeOf(std::string_view code);
MovementKind movementKindOf(std::string_view kind);

// The loan's terms, read once from its records.
struct LoanTerms {
  double principal = 0;        // MSP.VALOR
  double installment = 0;      // MSP.INSTALLMENT
  double recordedBalance = 0;  // MSP.DEBT_TOTAL - MSP.PAID_TOTAL
  std::int32_t periodDays = 0; // MSP.AMORTIZACION
  // None when the class has no interest concept or the mode is neither.
  InterestMode interest = InterestMode::None;
  double interestDays = 0;     // MSP.INT_DAYS
  DayBasis basis;              // MSP.DAY_BASIS: the year's days, the calendar's corrections
  double periodRate = 0;       // yearly rate / 100 / the basis's year days x interest days
  // Insurance: a class with an insurance concept, a factor above zero and
  // an amount above the class's floor bears `insurance` on every
  // installment whose balance is above zero. Factors whose product is
  // beyond any number leave it infinite (or not a number), and an
  // installment that bears it is refused.
  bool bearsInsurance = false;
  double insurance = 0;
};

LoanTerms termsOf(const payroll::MSPRecord& loan, const payroll::CMPRecord& loanClass,
                  const payroll::TNMRecord& payrollType);

// Payroll's deduction in the installment's period (LOC.CONPAG, PAGINT,
// PAGCAP): it counts when its capital is above zero.
struct PeriodDeduction {
  bool found = false;
  rt::Decimal15 interest;
  rt::Decimal15 capital;
};

// What the schedule carries from one installment to the next.
struct RunningState {
  double capitalDone = 0;    // WRK.CAP_DONE
  double futurePending = 0;  // WRK.FUT_PENDING, the due amounts already out
};

// The columns of an installment's row.
enum class LineColumn { Capital, Interest, Insurance };

// An amount of the installment that its eleven-digit column cannot hold
// (beyond its digits, or not a finite number), as it was computed: the
// schedule refuses the loan rather than store it clamped.
struct UnheldAmount {
  LineColumn column = LineColumn::Capital;
  double value = 0;
};

// One installment, its working values (WRK) and its row's columns (QLI).
struct Installment {
  double balance = 0;        // the balance it works with, due amounts taken as its mode says
  double interest = 0;
  bool interestSet = false;  // the interest step settled it (a class with interest)
  double capital = 0;
  double insurance = 0;
  rt::Decimal11 storedCapital, storedInterest, storedInsurance;
  double balanceAfter = 0;   // QLI.SALDO
  bool paid = false;         // QLI.PAGADO "!"
  bool listed = false;       // capital plus interest above zero: the row is added
  double capitalDone = 0;    // after it, the stored capital included
  // The first amount its column cannot hold; the columns then hold it
  // clamped, and the installment must not be used.
  std::optional<UnheldAmount> unheld;
};

// The installment whose balance before it is `balance` (the principal less
// the capital done, above zero), with `due` the future amounts fallen due
// at its date.
Installment computeInstallment(const LoanTerms& terms, double balance, double due, const RunningState& state,
                               const PeriodDeduction& deduction);

}  // namespace lnstm::schedule
