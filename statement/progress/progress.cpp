// Progress feedback of the statement: opening the progress window, the
// phase title and the thermometer step that every unit of work takes.
#include "statement/progress/progress.h"

#include <algorithm>

#include "runtime/decimal/decimal.h"
#include "statement/progress/progress_window.h"
#include "statement/progress/thermometer.h"

namespace lnstm {

std::uint8_t thermometerPercent(std::int32_t done, std::int32_t total) {
  if (total <= 0) return 0;
  const rt::Decimal share = rt::Decimal(done) / rt::Decimal(total) * rt::Decimal(100);
  // Held in range before it is narrowed to the byte it is kept in.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(share.truncatedWhole(), 0, 100));
}

Progress::Progress() : window_(std::make_unique<ProgressWindow>(LOC.PCT_SHOWN)) {}

Progress::~Progress() = default;

void Progress::OpenProgress() {
  window_->open();
  LOC.PCT_SHOWN = 0;
  window_->setTitle(phase_titles::kReport);
  window_->setText(ProgressWindow::Control::UserString, "");
}

void Progress::StartPhase(std::int32_t total) {
  LOC.RECS_TOTAL = total;
  LOC.RECS_CYCLE = 0;
  LOC.PCT = 0;
}

void Progress::SetProgressTitle(std::string_view title) { window_->setTitle(title); }

// Redraws only when the percentage on the screen changes: at most 101
// times per phase, however many steps it has.
void Progress::AdvanceProgress() {
  ++LOC.RECS_CYCLE;
  if (LOC.PCT >= 100) return;
  LOC.PCT = thermometerPercent(LOC.RECS_CYCLE, LOC.RECS_TOTAL);
  if (LOC.PCT != LOC.PCT_SHOWN) {
    LOC.PCT_SHOWN = LOC.PCT;
    window_->redraw();
  }
}

}  // namespace lnstm
