// Amounts that a column or a total of the statement cannot hold.
//
// An amount beyond the digits of its whole-unit column (eleven for the
// lines and the future amounts, fifteen for payroll's deduction), beyond
// the positions of its pictured total, or not a finite number at all,
// would be stored clamped (or as 0) and printed as a believable figure.
// The statement refuses the loan instead, as it refuses a value of the
// database that its column cannot hold: the message names the amount, the
// loan and the value, nothing is printed, and the call ends as a data
// failure (WayOut::EndOnDataFailure).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"

namespace lnstm::schedule {

// The amount as a message shows it: its whole units ("100002849549"), in
// exponent form beyond eighteen digits ("1e+300"), "inf", "-inf" or "nan"
// when it is not a finite number.
std::string amountText(double value);

// "Valor no valido en <where> (empleado E100, prestamo L-1): '<shown>'
// <why>", the loan's key taken from the loan buffer.
std::string amountRefusal(std::string_view where, std::string_view shown, std::string_view why);

// Why a column of `digits` digits does not hold the value.
std::string unheldReason(double value, int digits);

// The refusal of an amount that a DECIMAL(D,0) column cannot hold; none
// when the column holds it.
template <int D>
std::optional<std::string> columnRefusal(std::string_view where, double value) {
  if (rt::WholeDecimal<D>::holds(value)) return std::nullopt;
  return amountRefusal(where, amountText(value), unheldReason(value, D));
}

// The refusal of a printed amount (a total, an installment) whose value
// does not fit the `width` positions of its picture.
std::string pictureRefusal(std::string_view where, const rt::Decimal& value, int width);

// "<what> del 15.01.2021": an amount of a line told by the line's date.
std::string onDate(std::string_view what, rt::DayNumber day);

}  // namespace lnstm::schedule
