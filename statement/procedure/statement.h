// The state of one call of LNSTM, made of the parts that own it, and the
// procedure that runs them.
//
// One Statement object is the whole call: it is created on entry and
// destroyed on every way out, exactly once. Each part owns its fields,
// which keep the names the statement's data are known by, and its
// routines, defined in its own folder:
//   progress/   Progress: the step count (LOC.RECS_CYCLE, LOC.PCT) and the
//               progress window
//   schedule/   Schedule: QLI, QCP, the work area WRK, the schedule's
//               locals (LOC.DIAPRD...), the SQL buffer, the lookups;
//               BuildSchedule, LoadLedger and the installment rules
//   printing/   Printing: the report variables RPT (RPT.V_KT...) and the
//               totals; PrintStatement, SumLedger, PrintCommitments
//   output/     Output: the call's device settings SYF (SYF.DESTINO...),
//               the destination, the open report and its page queue, the
//               preview, the page export; the printer and report set-up
//               and the finishing
//   layout/     the report as data, bound to the parts' fields
//   way_out/    WayOut, the single way out as the parts see it
//   procedure/  this class: Run and its phases, the lookups, the call's
//               copy of the globals (GLO.FECHA...), the response code
//               (LOC.RESPONSE) and the single way out, ExitStatement and
//               EndOnDataFailure (WayOut), through which every part
//               ends the call.
// Each part sees only the parts below it (statement/CMakeLists.txt).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "statement/output/output.h"
#include "statement/printing/printing.h"
#include "statement/way_out/way_out.h"
#include "statement/progress/progress.h"
#include "statement/schedule/schedule.h"

namespace rt::report { class Report; }

namespace lnstm {

// The procedure's own local field.
struct ProcedureLocals {
  std::int32_t RESPONSE = 0;  // the response code the way out gives
};

// Counts of call states created and released, for the tests that check
// every way out releases exactly once.
struct CallStateCounts {
  static std::atomic<long> created;
  static std::atomic<long> released;
};

// Thrown by ExitStatement; caught only by Statement::Run's caller.
struct ExitStatementSignal {};

class Statement final : public WayOut {
 public:
  Statement();
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The run of LNSTM through to ExitStatement: the four phases below in
  // order (a benchmark times them one by one).
  void Run();
  void OpenStatement();     // lookups, device dialog, printer and report set-up
  void ReadAndSchedule();   // BuildSchedule
  void PrintLines();        // PrintStatement, within the statement's snapshot
  void FinishStatement();   // Finishing and the way out (throws ExitStatementSignal)

  [[noreturn]] void ExitStatement() override;
  // Unlike the other routines it takes what to show, which only the
  // failing call knows.
  [[noreturn]] void EndOnDataFailure(std::string_view message) override;

  // The parts, for the tests and benchmarks that run one routine.
  Progress& progress() { return progress_; }
  Schedule& schedule() { return schedule_; }
  Printing& printing() { return printing_; }
  Output& output() { return output_; }
  rt::report::Report& report() { return *report_; }

 private:
  void LookupRecords();
  // The call's copies of the shared globals (call_globals.cpp).
  void TakeSharedGlobals();
  void PublishPrintDate();

  // The state of the call. Members are released in the reverse of their
  // order here, which is the order the clean-up requires:
  //   the read snapshot, ended if still open;
  //   the output: the preview, the open report (which removes its page
  //     images), the page queue, the call's settings (the device dialog
  //     bound to them let go first);
  //   the layout, once no run of it is left;
  //   the printing and then the schedule, whose fields the layout showed
  //     (the schedule's work area and lookups, the SQL statement buffer,
  //     then the queues);
  //   the progress window, which the schedule and the printing advanced;
  //   the call's globals, and last the count of the release.
  struct Released { ~Released(); } released_;

  // The call's own copy of the process-wide GLO globals, which every
  // thread shares: taken when the call starts (with SYF, in the output),
  // read and changed by the routines and bound to the report, and the
  // print date and time published back under the globals' lock, so that a
  // call on another thread never changes what this one prints.
  payroll::Globals GLO;
  ProcedureLocals LOC;
  Progress progress_;
  Schedule schedule_;
  Printing printing_;
  std::unique_ptr<rt::report::Report> report_;  // the layout, bound to the parts' fields
  Output output_;
  // What the schedule and its lines read comes from one snapshot.
  payroll::data::ReadSnapshot snapshot_;
};

}  // namespace lnstm
