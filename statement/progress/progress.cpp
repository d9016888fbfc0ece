// Progress feedback of the statement: opening the progress window, the
// phase title and the thermometer step that every unit of work takes.
#include <algorithm>

#include "runtime/decimal/decimal.h"
#include "statement/procedure/statement.h"
#include "statement/progress/progress_window.h"
#include "statement/progress/thermometer.h"

namespace lnstm {

std::uint8_t thermometerPercent(std::int32_t done, std::int32_t total) {
  if (total <= 0) return 0;
  const rt::Decimal share = rt::Decimal(done) / rt::Decimal(total) * rt::Decimal(100);
  // Held in range before it is narrowed to the byte it is kept in.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(share.truncatedWhole(), 0, 100));
}

void Statement::OpenProgress() {
  progress->open();
  LOC.PCT_SHOWN = 0;
  progress->setTitle("Generando Reporte");
  progress->setText(ProgressWindow::Control::UserString, "");
}

void Statement::SetProgressTitle(std::string_view title) { progress->setTitle(title); }

// Redraws only when the percentage on the screen changes: at most 101
// times per phase, however many steps it has.
void Statement::AdvanceProgress() {
  ++LOC.RECS_CYCLE;
  if (LOC.PCT >= 100) return;
  LOC.PCT = thermometerPercent(LOC.RECS_CYCLE, LOC.RECS_TOTAL);
  if (LOC.PCT != LOC.PCT_SHOWN) {
    LOC.PCT_SHOWN = LOC.PCT;
    progress->redraw();
  }
}

}  // namespace lnstm
