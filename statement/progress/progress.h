// The progress of one call: the count of the steps of the phase in hand,
// the percentage shown on the thermometer, and the progress window that
// shows it under the phase's title.
//
// The schedule and the printing take one step per unit of work
// (AdvanceProgress); the procedure starts each phase with its number of
// steps. The window redraws only when the percentage shown changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace lnstm {

class ProgressWindow;

// The window's title names the work in hand: each phase sets its title
// before every step it takes.
namespace phase_titles {
inline constexpr std::string_view kLedger = "Buscando Libranza";        // each ledger row read
inline constexpr std::string_view kSchedule = "Generando Compromisos";  // each installment generated
inline constexpr std::string_view kReport = "Generando Reporte";        // each line printed, and on opening
}  // namespace phase_titles

// The procedure's local fields of the progress.
struct ProgressLocals {
  std::int32_t RECS_TOTAL = 0;  // steps of the phase
  std::int32_t RECS_CYCLE = 0;  // steps taken
  std::uint8_t PCT = 0;         // percentage reached
  std::uint8_t PCT_SHOWN = 0;   // percentage on the thermometer
};

class Progress {
 public:
  Progress();  // the window prepared, not shown
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void OpenProgress();
  // A phase of `total` steps begins: the count and the percentage start
  // again from 0 (the thermometer keeps what it shows until it changes).
  void StartPhase(std::int32_t total);
  void SetProgressTitle(std::string_view title);
  void AdvanceProgress();

  const ProgressLocals& locals() const { return LOC; }
  const ProgressWindow& window() const { return *window_; }

 private:
  ProgressLocals LOC;
  std::unique_ptr<ProgressWindow> window_;  // bound to LOC.PCT_SHOWN
};

}  // namespace lnstm
