// The rules applied to one installment: the future amounts that fall due,
// the interest from the loan's terms, the insurance, and the February
// correction of the commercial calendar.
#include <cmath>
#include <vector>

#include "payroll_data/libraries/utility_library.h"
#include "payroll_data/records/records.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

using payroll::CMP;
using payroll::MSP;
using payroll::TNM;

// A row stays in QCP once consumed, holding 0, so it adds nothing later:
// the rows still holding an amount are those past the cursor, in date
// order, and the due ones are the first of them.
void Statement::ApplyDueFutureAmounts() {
  WRK.FUT_DUE = 0;
  const std::size_t rows = QCP.records();
  schedule::FutureAmountsCursor& cursor = lookups.futureAmounts;
  if (!cursor.ordered(rows)) {
    std::vector<rt::DayNumber> dates;
    dates.reserve(rows);
    for (std::size_t p = 1; p <= rows; ++p) {
      QCP.get(p);
      dates.push_back(rt::dayFromKey(QCP.FECHA));
    }
    cursor.order(dates);
  }
  const auto date = static_cast<rt::DayNumber>(WRK.DATE);
  cursor.consumeDue(date, [&](std::size_t position) {
    QCP.get(position);
    WRK.QCP_INDEX = static_cast<std::int32_t>(position);
    WRK.FUT_DUE += static_cast<double>(QCP.VLRFUT);
    QCP.VLRFUT = 0;
    QCP.put();
  });
  WRK.FUT_PENDING -= WRK.FUT_DUE;
}

// Mode "A" takes the due amounts off the balance before the interest is
// computed on it, mode "V" after. The interest days are the loan's fixed
// count, whatever the distance between installment dates.
void Statement::ComputeInterest() {
  const bool inAdvance = rt::sameText(MSP.INT_MODE, "A");
  if (inAdvance) {
    WRK.BALANCE -= WRK.FUT_DUE;
    WRK.CAP_DONE += WRK.FUT_DUE;
  }
  WRK.INT_DAYS = MSP.INT_DAYS.get();
  WRK.YEAR_DAYS = schedule::yearDays(MSP.DAY_BASIS);
  WRK.PERIOD_RATE = schedule::periodRate(MSP.I, WRK.YEAR_DAYS, WRK.INT_DAYS);
  WRK.INTEREST = schedule::periodInterest(WRK.BALANCE, WRK.PERIOD_RATE);
  if (rt::sameText(MSP.INT_MODE, "V")) {
    WRK.BALANCE -= WRK.FUT_DUE;
    WRK.CAP_DONE += WRK.FUT_DUE;
  }
}

// The insurance follows the loan amount, not the balance: the same for
// every installment that bears it. A payroll type without a divisor (or
// factors so large the product is not a number) bears none, so no column
// ever receives an infinite or undefined amount.
void Statement::ComputeInsurance() {
  if (!(CMP.INS_FLOOR < MSP.VALOR) || !(WRK.BALANCE > 0)) return;
  const double divisor = TNM.INS_DIVISOR * 1000;
  if (divisor == 0) {
    WRK.INSURANCE = 0;
    return;
  }
  const double insurance = ((MSP.FACTOR / 100) * MSP.VALOR * TNM.INS_FACTOR_B * TNM.INS_FACTOR_A) / divisor;
  WRK.INSURANCE = std::isfinite(insurance) ? insurance : 0.0;
}

// On the commercial basis the installment that would fall on the 30th of
// February falls on its last day instead, and the days February lacks are
// carried into the next advance, so the one after lands on the 15th again.
void Statement::AdjustFebruary() {
  WRK.FEB_CARRY = 0;
  const auto previous = static_cast<rt::DayNumber>(WRK.PREV_DATE);
  WRK.MONTH = rt::monthOf(previous);
  if (WRK.MONTH != 2) return;
  if (!schedule::isCommercialBasisAnyCase(MSP.DAY_BASIS)) return;
  WRK.DAY = rt::dayOf(previous);
  WRK.DAY_END = WRK.DAY + LOC.DIAPRD;
  if (WRK.DAY_END != 30) return;
  WRK.LAST_DAY = payroll::O_LASTDAY(previous);
  const auto lastDay = static_cast<int>(WRK.LAST_DAY);
  WRK.DATE = rt::dayNumber(WRK.MONTH, lastDay, rt::yearOf(previous));
  WRK.FEB_CARRY = 30 - lastDay;
}

}  // namespace lnstm
