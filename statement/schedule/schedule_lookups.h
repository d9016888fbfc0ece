// What the schedule reads once per statement instead of once per
// installment: the payroll calendar of the employee's payroll type and
// class, payroll's deductions for the loan, and the position reached in
// the future amounts.
//
// Owns the in-memory forms and the rules that answer from them exactly as
// the per-installment statements did:
//   - the period of a date: among the calendar's rows in month and period
//     order (then year), those whose year, compared as text, is not below
//     the date's year, the first whose first and last day (both included)
//     hold the date;
//   - the deduction of a period: the row whose year, month and period equal
//     the period's texts exactly (no blank trimmed, no case folded), among
//     the loan's rows whose key texts are the loan's exactly;
//   - the due future amounts: the queued amounts in date order, taken from
//     the first not yet consumed while they are dated on or before the
//     installment; an amount consumed holds 0 and adds nothing later, so
//     the amounts left are always the tail of that order.
// The data are read through the data library's statements and buffers, so
// every value has the conversion it had when it was read row by row.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "payroll/data/data_library.h"
#include "runtime/dates/day_number.h"

namespace lnstm::schedule {

// One period of the payroll calendar, its texts as the CPR buffer holds them.
struct CalendarPeriod {
  std::string year;    // CPR.Ano
  std::string month;   // CPR.MES
  std::string period;  // CPR.PERIODO
  rt::DayNumber first = 0;
  rt::DayNumber last = 0;
};

class PayrollCalendar {
 public:
  // Rows in the order the calendar statement delivers them (month, period,
  // year).
  void add(CalendarPeriod period);
  std::size_t size() const { return periods_.size(); }

  // The period holding the date, or nullptr. `yearBound` is the text the
  // calendar statement bounds the year with (the digits of the date's year).
  const CalendarPeriod* find(rt::DayNumber date, std::string_view yearBound) const;

 private:
  std::vector<CalendarPeriod> periods_;
  // Which rows the last year bound admits, kept while the bound stays (the
  // installments of a year all share it).
  mutable std::string admittedFor_;
  mutable std::vector<const CalendarPeriod*> admitted_;
};

// One deduction of payroll for the loan in a period.
struct Deduction {
  double interest = 0;
  double capitalGross = 0;
  double capitalOffset = 0;
};

// The loan's deductions by period, read whole: a period not there has none.
class PeriodDeductions {
 public:
  // The first row of a period is the one a keyed fetch finds.
  void add(std::string year, std::string month, std::string period, const Deduction& deduction);
  // The period's deduction; nullptr when it has none.
  const Deduction* find(std::string_view year, std::string_view month, std::string_view period) const;

 private:
  std::map<std::tuple<std::string, std::string, std::string>, Deduction, std::less<>> rows_;
};

// The future amounts in date order, and how far they have been consumed.
class FutureAmountsCursor {
 public:
  // Positions (1..) of the queue rows whose dates are given, in date order
  // (rows of one date in queue order).
  void order(const std::vector<rt::DayNumber>& dates);
  bool ordered(std::size_t rows) const { return ordered_ && positions_.size() == rows; }
  // The positions of the rows due by `date`, consumed as they are handed out.
  template <class Consume>
  void consumeDue(rt::DayNumber date, Consume consume) {
    while (next_ < positions_.size() && days_[next_] <= date) consume(positions_[next_++]);
  }

 private:
  bool ordered_ = false;
  std::vector<std::size_t> positions_;
  std::vector<rt::DayNumber> days_;
  std::size_t next_ = 0;
};

// The lookups of one statement, read on first use.
struct ScheduleLookups {
  std::optional<PayrollCalendar> calendar;
  std::optional<PeriodDeductions> deductions;
  FutureAmountsCursor futureAmounts;
};

// "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = '...' AND  CPR.CLASE_NOM = '...' ORDER BY CPR.MES,CPR.PERIODO,CPR.Ano"
std::string calendarReadQuery(std::string_view payrollType, std::string_view payrollClass);

// "SELECT * FROM PCD  WHERE  PCD.TIPO_NOM = '...' AND  PCD.CLASE_NOM = '...' AND  PCD.EMPLEADO = '...'
//  AND  PCD.N_PRESTAMO = '...'": the loan's deductions.
std::string deductionsReadQuery(std::string_view payrollType, std::string_view payrollClass,
                                std::string_view employee, std::string_view loanNumber);

// What the rows of the deductions' statement must hold: the four key texts
// exactly, and a year, month and period that a keyed fetch could find
// (texts that fit their fields and end in no blank, as the fetch binds
// them).
payroll::data::RowKeys deductionsKeys(std::string_view payrollType, std::string_view payrollClass,
                                      std::string_view employee, std::string_view loanNumber);

// The year bound of the calendar statement: the digits of the year.
std::string yearBoundText(double year);

}  // namespace lnstm::schedule
