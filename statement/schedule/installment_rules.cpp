// The rules of the schedule that work on its queues and dates:
// the future amounts that fall due and the February correction of the
// commercial calendar. The interest, capital and insurance of one
// installment are values of the loan's terms (loan_rules.h).
#include <cmath>
#include <vector>

#include "payroll/utility/utility_library.h"
#include "payroll/records/records.h"
#include "statement/schedule/schedule.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

// A row stays in QCP once consumed, holding 0, so it adds nothing later:
// the rows still holding an amount are those past the cursor, in date
// order, and the due ones are the first of them.
void Schedule::ApplyDueFutureAmounts() {
  WRK.FUT_DUE = 0;
  const std::size_t rows = QCP.records();
  schedule::FutureAmountsCursor& cursor = lookups_.futureAmounts;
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

// On a basis with the February rule the installment that would fall on the
// 30th of February falls on its last day instead, and the days February
// lacks are carried into the next advance, so the one after lands on the
// 15th again.
void Schedule::AdjustFebruary(schedule::DayBasis basis) {
  WRK.FEB_CARRY = 0;
  const auto previous = static_cast<rt::DayNumber>(WRK.PREV_DATE);
  WRK.MONTH = rt::monthOf(previous);
  if (WRK.MONTH != 2) return;
  if (!basis.appliesFebruaryRule()) return;
  WRK.DAY = rt::dayOf(previous);
  WRK.DAY_END = WRK.DAY + LOC.DIAPRD;
  if (WRK.DAY_END != 30) return;
  WRK.LAST_DAY = payroll::O_LASTDAY(previous);
  const auto lastDay = static_cast<int>(WRK.LAST_DAY);
  WRK.DATE = rt::dayNumber(WRK.MONTH, lastDay, rt::yearOf(previous));
  WRK.FEB_CARRY = 30 - lastDay;
}

}  // namespace lnstm
