// The loan terms of the installment schedule, one rule per function.
//
// Owns the small calendar and arithmetic rules that the schedule routines
// apply: the loan's day-count basis and what it implies, the rate of one
// installment, the real length of a commercial period, and the limits that
// keep every schedule finite. The routines themselves (in the
// other files of this folder) work on the schedule's state (schedule.h);
// these functions only compute.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"
#include "runtime/text/fixed_text.h"

namespace lnstm::schedule {

// A loan whose terms would need more installments than this is refused
// rather than printed cut short: no real payroll loan comes near it (a
// weekly loan of 10,000 installments runs for almost two centuries), and
// it keeps an absurd loan, such as a tiny installment on a huge amount,
// from holding the user's screen for hours.
inline constexpr int kMaxInstallments = 10000;
inline constexpr std::string_view kTooManyInstallmentsMessage =
    "El plan de pagos excede 10000 cuotas; revise las condiciones del prestamo";

// The schedule rows are kept in the order of their date keys, which is
// date order only while every key has six digits: an installment after
// this day (in the year 4338) would sort before the first. Only absurd
// terms (periods of 200 days and more, for thousands of installments)
// get there; such a loan is refused like one of too many installments.
inline constexpr rt::DayNumber kLastInstallmentDay = 999999;
inline constexpr std::string_view kDateBeyondCalendarMessage =
    "El plan de pagos excede la fecha maxima del calendario; revise las condiciones del prestamo";

// The loan's day-count basis (MSP.DAY_BASIS), read once from its code:
// the days of its interest year and the corrections of the commercial
// calendar, whose months all have 30 days. The code is compared as the
// loan record holds it, trailing blanks ignored:
//   "C"  commercial: a 360-day year; a period that runs past the 30th is
//        turned into real days (the month-end correction), and the
//        installment that would fall on the 30th of February falls on
//        its last day (the February rule);
//   "c"  a 360-day year and the February rule only: that rule accepts the
//        commercial code in either case, the month-end correction only
//        in upper case;
//   "J"  a year of 365.25 days on the real calendar;
//   any other code (blank, "j", ...) a 360-day year on the real calendar.
class DayBasis {
 public:
  enum class Kind { Calendar360, Commercial, CommercialFebruaryOnly, Julian };

  constexpr DayBasis() = default;
  constexpr explicit DayBasis(Kind kind) : kind_(kind) {}
  static DayBasis of(std::string_view code) {
    if (rt::sameText(code, "C")) return DayBasis(Kind::Commercial);
    if (rt::sameText(code, "c")) return DayBasis(Kind::CommercialFebruaryOnly);
    if (rt::sameText(code, "J")) return DayBasis(Kind::Julian);
    return DayBasis(Kind::Calendar360);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr double yearDays() const { return kind_ == Kind::Julian ? 365.25 : 360.0; }
  constexpr bool correctsMonthEnd() const { return kind_ == Kind::Commercial; }
  constexpr bool appliesFebruaryRule() const {
    return kind_ == Kind::Commercial || kind_ == Kind::CommercialFebruaryOnly;
  }
  friend constexpr bool operator==(DayBasis, DayBasis) = default;

 private:
  Kind kind_ = Kind::Calendar360;
};

// Interest rate of one installment from the yearly rate in per cent,
// evaluated left to right so that 24 % on 360 days over 15 days gives the
// same 0.01 the loan's paperwork shows.
inline double periodRate(double yearlyPercent, double daysOfYear, double interestDays) {
  return yearlyPercent / 100 / daysOfYear * interestDays;
}

// Interest for a balance: rounded to a whole unit, never negative.
inline double periodInterest(double balance, double rate) {
  const double interest = static_cast<double>(rt::toWholeUnit(balance * rate));
  return interest > 0 ? interest : 0.0;
}

// A day count kept in one byte, as the period length is: modulo 256.
inline std::uint8_t dayCountByte(std::int64_t days) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(days) & 0xFFu);
}

// Days to the next installment. On a basis that corrects the month end, a
// period of commercial 30-day months is turned into real days when it runs
// past the 30th: the days the month has beyond or short of 30 are added
// to it.
inline std::uint8_t daysToNextInstallment(std::int32_t periodDays, rt::DayNumber date, DayBasis basis) {
  const std::uint8_t plain = dayCountByte(periodDays);
  if (!basis.correctsMonthEnd() || rt::dayOf(date) + plain <= 30) return plain;
  return dayCountByte(static_cast<std::int64_t>(periodDays) - 30 + rt::lastDayOfMonth(date));
}

// The key text of a day number held as a REAL.
inline rt::String<8> dateKey(double day) { return rt::dayKey(static_cast<rt::DayNumber>(day)); }

// A REAL that a whole-unit column would store as 0.
inline bool storesAsZero(double amount) { return rt::toWholeUnit(amount) == 0; }

}  // namespace lnstm::schedule
