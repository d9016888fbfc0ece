// Amounts that a column or a total of the statement cannot hold
// (amount_refusals.h): the refusal's message, and the schedule's checks
// where the ledger's movements, the future amounts and payroll's
// deduction enter their columns.
#include "statement/schedule/amount_refusals.h"

#include <cmath>
#include <cstdio>

#include "payroll/records/records.h"
#include "runtime/picture/picture.h"
#include "statement/way_out/way_out.h"
#include "statement/schedule/schedule.h"

namespace lnstm {

namespace schedule {

std::string amountText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Within the eighteen digits a whole unit keeps, the digits themselves;
  // beyond them the fifteen significant digits a REAL holds.
  if (std::fabs(value) < 1e18) return std::to_string(rt::toWholeUnit(value));
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string amountRefusal(std::string_view where, std::string_view shown, std::string_view why) {
  const payroll::MSPRecord& loan = payroll::MSP;
  return "Valor no valido en " + std::string(where) + " (empleado " + loan.EMPLEADO.str() + ", prestamo " +
         loan.N_PRESTAMO.str() + "): '" + std::string(shown) + "' " + std::string(why);
}

std::string unheldReason(double value, int digits) {
  if (!std::isfinite(value)) return "no es un numero finito";
  return "no cabe en las " + std::to_string(digits) + " cifras de su columna";
}

std::string pictureRefusal(std::string_view where, const rt::Decimal& value, int width) {
  return amountRefusal(where, value.toString(), "no cabe en las " + std::to_string(width) + " posiciones en que se imprime");
}

std::string onDate(std::string_view what, rt::DayNumber day) {
  return std::string(what) + " del " + rt::Picture("d6.").formatDate(day);
}

}  // namespace schedule

using payroll::LIB;
using payroll::PCD;

Decimal11 Schedule::LedgerAmount(double value, std::string_view column) {
  if (auto refusal = schedule::columnRefusal<11>(column, value)) wayOut_.EndOnDataFailure(*refusal);
  return value;
}

// The movement's amount, VALOR_ALT when it took that value's place.
Decimal11 Schedule::KeptLedgerAmount() {
  return LedgerAmount(LIB.VALOR.get(), LIB.VALOR_ALT > 0 ? "LIB.VALOR_ALT" : "LIB.VALOR");
}

// The movements of one date share one future amount, which must fit its
// column as each of them does.
Decimal11 Schedule::FutureAmountOfDate(const Decimal11& queued, const Decimal11& amount, const String<8>& key) {
  const std::int64_t sum = queued.value() + amount.value();
  if (!Decimal11::holds(sum))
    wayOut_.EndOnDataFailure(schedule::amountRefusal(schedule::onDate("los movimientos del libro", rt::dayFromKey(key)),
                                         std::to_string(sum), schedule::unheldReason(static_cast<double>(sum), 11)));
  Decimal11 total;
  total = sum;
  return total;
}

// Payroll's deduction into its fifteen-digit fields; the capital is the
// gross less the offset, as a whole unit.
void Schedule::TakePeriodDeduction() {
  const double interest = PCD.INTEREST.get();
  const double capital = PCD.CAPITAL_GROSS.get() - PCD.CAPITAL_OFFSET.get();
  if (auto refusal = schedule::columnRefusal<15>("PCD.INTEREST", interest)) wayOut_.EndOnDataFailure(*refusal);
  if (auto refusal = schedule::columnRefusal<15>("PCD.CAPITAL_GROSS - PCD.CAPITAL_OFFSET", capital))
    wayOut_.EndOnDataFailure(*refusal);
  LOC.PAGINT = interest;
  LOC.PAGCAP = capital;
}

}  // namespace lnstm
