// The state of one call of LNSTM and the routines that work on it.
//
// One Statement object is the whole call: it is created on entry and
// destroyed on every way out, exactly once. The routines take no arguments
// and return nothing; they work on the members below, which keep the names
// the statement's data are known by (QLI.FECHA, LOC.DIAPRD, WRK.BALANCE,
// RPT.V_KT, GLO.FECHA, SYF.DESTINO). Each routine is defined in the folder
// of its subsystem:
//   procedure/  Run, the lookups, ExitStatement, the end on a data
//               failure, clean-up, the call's copies of the shared globals
//   schedule/   BuildSchedule, the installment rules, LoadLedger
//   printing/   PrintStatement, SumLedger, PrintCommitments
//   output/     printer and report set-up, finishing, preview, page export
//   progress/   the progress window and AdvanceProgress
//   layout/     the report as data
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "runtime/decimal/decimal.h"
#include "runtime/queue/queue.h"
#include "runtime/report/page_queue.h"
#include "runtime/text/fixed_text.h"
#include "statement/output/destinations.h"
#include "statement/schedule/schedule_lookups.h"

namespace rt::report { class Report; class ReportRun; }
namespace rt { class PrintPreviewClass; }

namespace lnstm {

using rt::CString;
using rt::Decimal11;
using rt::Decimal15;
using rt::String;

// Schedule queue row: one line of the statement.
struct QLIRow {
  String<8> FECHA;       // key QLI:LLAVE: day-number text
  String<4> CONCEPTO;    // payroll concept code
  Decimal11 V_K;         // capital
  Decimal11 V_I;         // interest
  Decimal11 V_S;         // insurance
  double SALDO = 0;      // balance after the installment
  String<1> VAL_POR;
  String<1> PAGADO;      // "!" marks the row as paid
  std::string_view key() const { return FECHA.view(); }
  void clear() { *this = QLIRow{}; }
};

// Future-amounts queue row.
struct QCPRow {
  String<8> FECHA;       // key: day-number text
  Decimal11 VLRFUT;
  std::string_view key() const { return FECHA.view(); }
  void clear() { *this = QCPRow{}; }
};

// Local fields of the procedure. The first seven are the local group of
// the schedule; the rest are the procedure's other local fields.
struct Locals {
  std::uint8_t DIAPRD = 0;
  std::uint8_t CONPAG = 0;
  Decimal15 PAGINT;
  Decimal15 PAGCAP;
  String<4> ANOPAG;
  String<2> MESPAG;
  String<2> PRDPAG;

  std::int32_t RESPONSE = 0;
  double PRINCIPAL = 0;
  CString<51> APELLNOMB;
  CString<31> DESCRIPCION;

  std::int32_t RECS_TOTAL = 0;
  std::int32_t RECS_CYCLE = 0;
  std::uint8_t PCT = 0;
  std::uint8_t PCT_SHOWN = 0;

  std::uint8_t PRINT_REQUESTED = 0;
  std::int32_t PAGES_COPIED = 0;
};

// Report variables: totals and computed values held as pictured texts.
struct ReportVariables {
  String<9> VLR_EXC;     // "n9"
  String<11> VALOR;      // "n11"
  String<12> V_KT;       // "n12b"
  String<11> V_IT;       // "n11b"
  String<11> V_ST;       // "n11b"
  String<13> VTOTAL;     // "n13b"
  String<12> CUOTA;      // "n12b"
  std::int32_t CPERIODO = 0;
};

// Schedule work area, fields in their order.
struct WorkArea {
  double RECORDED_BAL = 0;
  double CAP_DONE = 0;
  double DATE = 0;
  double BALANCE = 0;
  double INTEREST = 0;
  std::int32_t INT_SET = 0;
  double FUT_DUE = 0;
  double CAPITAL = 0;
  double FUT_PENDING = 0;
  double INSURANCE = 0;
  double PREV_DATE = 0;
  std::int32_t FEB_CARRY = 0;
  std::int32_t MONTH = 0;
  std::int32_t DAY = 0;
  std::int32_t DAY_END = 0;
  double LAST_DAY = 0;
  double YEAR = 0;
  std::int32_t QCP_INDEX = 0;
  double INT_DAYS = 0;
  double YEAR_DAYS = 0;
  double PERIOD_RATE = 0;
  std::int32_t ROW = 0;
};

// The concept records fetched for the statement, by code.
using ConceptRecords = std::map<std::string, payroll::CPTRecord, std::less<>>;

// The SQL statement buffer: one text of at most 10,039 characters.
using SqlBuffer = CString<10040>;

class ProgressWindow;

// Counts of call states created and released, for the tests that check
// every way out releases exactly once.
struct CallStateCounts {
  static std::atomic<long> created;
  static std::atomic<long> released;
};

// Thrown by ExitStatement; caught only by Statement::Run's caller.
struct ExitStatementSignal {};

class Statement {
 public:
  Statement();
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The run of LNSTM, steps 1 to 17, through to ExitStatement: the four
  // phases below in order (a benchmark times them one by one).
  void Run();
  void OpenStatement();     // lookups, device dialog, printer and report set-up
  void ReadAndSchedule();   // BuildSchedule
  void PrintLines();        // PrintStatement, within the statement's snapshot
  void FinishStatement();   // Finishing and the way out (throws ExitStatementSignal)

  // procedure/
  void LookupRecords();
  [[noreturn]] void ExitStatement();
  // The database failed, or held a value its column cannot hold: the
  // message (with the engine's reason) is shown and the call ends with
  // GlobalResponse 2 and GlobalFault Data. Unlike the other routines it
  // takes what to show, which only the failing call knows.
  [[noreturn]] void EndOnDataFailure(std::string_view message);

  // schedule/
  void BuildSchedule();
  void LoadLedger();
  void PostLedgerMovement();
  void FindPayrollPeriod();
  void FetchPeriodDeduction();
  schedule::PayrollCalendar ReadCalendar();
  schedule::PeriodDeductions ReadDeductions();
  void ApplyDueFutureAmounts();
  void AdjustFebruary();

  // printing/
  void PrintStatement();
  void SumLedger();
  void PrintCommitments();

  // output/
  void PrinterSetup();
  void ReportSetup();
  void Finishing();
  void ShowPreview();
  void ExportPages();

  // progress/
  void OpenProgress();
  void SetProgressTitle(std::string_view title);
  void AdvanceProgress();

  // The call's copies of the shared globals (procedure/call_globals.cpp).
  void TakeSharedGlobals();
  void PublishPrintDate();
  void PublishSavedPrinter();

  // The state of the call. Members are released in the reverse of their
  // order here, which is the order the clean-up requires: the work area,
  // the preview component, the page queue, the progress window, the
  // report, the SQL statement buffer, then the queues.
 private:
  struct Released { ~Released(); } released_;  // destroyed last: counts the release

 public:
  // The call's own copies of the process-wide GLO globals and SYF print
  // settings, which every thread shares: taken when the call starts, read
  // and changed by the routines and bound to the report, and published
  // back under the globals' lock as the call sets them (the print date and
  // time, the device chosen, the printer to return to), so that a call on
  // another thread never changes what this one prints or where.
  payroll::Globals GLO;
  payroll::PrintSettings SYF;

 private:
  payroll::CallSettingsScope settingsScope_{SYF};  // O_GETDEV fills this call's SYF

 public:
  rt::Queue<QLIRow> QLI;
  rt::Queue<QCPRow> QCP;
  Locals LOC;
  ReportVariables RPT;
  std::unique_ptr<SqlBuffer> SQL;
  std::unique_ptr<rt::report::Report> report;      // the layout, bound to the variables
  std::unique_ptr<rt::report::ReportRun> reportRun;  // the open report, when opened
  std::unique_ptr<ProgressWindow> progress;
  rt::PageQueue pageQueue;
  std::unique_ptr<rt::PrintPreviewClass> preview;
  WorkArea WRK;

  // What the statement reads once and looks up many times: the calendar,
  // the deductions, the future amounts in date order (schedule/) and the
  // descriptions of the concepts printed (printing/), by code.
  schedule::ScheduleLookups lookups;
  payroll::data::ReadSnapshot snapshot;  // while the schedule and its lines are read
  Destination destination = Destination::Printer;  // parsed at the printer set-up (output/)
  ConceptRecords conceptDescriptions;
};

}  // namespace lnstm
