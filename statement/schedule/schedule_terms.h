// The loan terms of the installment schedule, one rule per function.
//
// Owns the small calendar and arithmetic rules that the schedule routines
// apply: which day-count basis a loan has, the rate of one installment,
// the real length of a commercial period, the last day of a month, and the
// limits that keep every schedule finite. The routines themselves (in the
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

inline constexpr std::string_view kLedgerPhaseTitle = "Buscando Libranza";
inline constexpr std::string_view kSchedulePhaseTitle = "Generando Compromisos";

// The loan's day-count basis, compared as the loan record holds it:
// case-sensitive, trailing blanks ignored.
inline bool isCommercialBasis(std::string_view basis) { return rt::sameText(basis, "C"); }
inline bool isJulianBasis(std::string_view basis) { return rt::sameText(basis, "J"); }

// The February rule is more lenient than the month-end correction: it
// accepts the commercial basis in either case.
inline bool isCommercialBasisAnyCase(std::string_view basis) {
  return rt::upper(rt::trimRight(basis)) == "C";
}

// Days of the interest year: 365.25 on the "J" basis, 360 on every other.
inline double yearDays(std::string_view basis) { return isJulianBasis(basis) ? 365.25 : 360.0; }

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

// Days to the next installment. A period of commercial 30-day months is
// turned into real days when it runs past the 30th: the days the month
// has beyond or short of 30 are added to it.
inline std::uint8_t daysToNextInstallment(std::int32_t periodDays, rt::DayNumber date, bool commercial) {
  const std::uint8_t plain = dayCountByte(periodDays);
  if (!commercial || rt::dayOf(date) + plain <= 30) return plain;
  return dayCountByte(static_cast<std::int64_t>(periodDays) - 30 + rt::lastDayOfMonth(date));
}

// The key text of a day number held as a REAL.
inline rt::String<8> dateKey(double day) { return rt::dayKey(static_cast<rt::DayNumber>(day)); }

// A REAL that a whole-unit column would store as 0.
inline bool storesAsZero(double amount) { return rt::toWholeUnit(amount) == 0; }

}  // namespace lnstm::schedule
