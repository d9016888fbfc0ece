// The schedule of one call: the queues the statement's lines and future
// amounts are kept in (QLI, QCP), the schedule's work area (WRK) and its
// group of local fields (LOC), the SQL statement buffer its statements go
// through, and what it reads once and looks up per installment.
//
// Its routines are defined in the files of this folder:
//   build_schedule.cpp     BuildSchedule
//   ledger_intake.cpp      LoadLedger, ReadLedger, PostLedgerMovement
//   payroll_period.cpp     FetchPeriodDeduction, FindPayrollPeriod,
//                          ReadCalendar, ReadDeductions
//   installment_rules.cpp  ApplyDueFutureAmounts, AdjustFebruary
//   amount_refusals.cpp    the amounts entering the columns of the ledger
//                          lines, the future amounts and the deduction
// Each step is counted on the progress; a database failure, an amount a
// column cannot hold or a loan that cannot be scheduled leaves the call
// through the procedure's way out.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "payroll/records/records.h"
#include "runtime/decimal/decimal.h"
#include "runtime/queue/queue.h"
#include "runtime/text/fixed_text.h"
#include "statement/schedule/schedule_lookups.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

using rt::CString;
using rt::Decimal11;
using rt::Decimal15;
using rt::String;

class Progress;
class WayOut;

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

// The local group of the schedule, and the loan amount it works from.
struct ScheduleLocals {
  std::uint8_t DIAPRD = 0;   // days to the next installment
  std::uint8_t CONPAG = 0;   // 1: payroll's deduction for the period counts
  Decimal15 PAGINT;          // its interest
  Decimal15 PAGCAP;          // its capital, gross less offset
  String<4> ANOPAG;          // the period of the installment date
  String<2> MESPAG;
  String<2> PRDPAG;
  double PRINCIPAL = 0;      // MSP.VALOR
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
};

// The SQL statement buffer: one text of at most 10,039 characters.
using SqlBuffer = CString<10040>;

class Schedule {
 public:
  Schedule(Progress& progress, WayOut& wayOut);
  ~Schedule();
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;

  // The ledger rows, then one generated installment per period until the
  // balance is used up.
  void BuildSchedule();
  // The loan's ledger into QLI and QCP.
  void LoadLedger();
  // The period of WRK.DATE and payroll's deduction in it (LOC.CONPAG,
  // PAGINT, PAGCAP).
  void FetchPeriodDeduction();
  // The period of WRK.DATE (LOC.ANOPAG, MESPAG, PRDPAG; blank: none).
  void FindPayrollPeriod();
  // The future amounts due by WRK.DATE into WRK.FUT_DUE, out of
  // WRK.FUT_PENDING.
  void ApplyDueFutureAmounts();

  // The statement's lines, which the printing prints and the layout shows
  // from the queue's buffer.
  rt::Queue<QLIRow>& lines() { return QLI; }
  const rt::Queue<QLIRow>& lines() const { return QLI; }
  // For the tests that set up or look at one step of the schedule.
  rt::Queue<QCPRow>& futureAmounts() { return QCP; }
  WorkArea& work() { return WRK; }
  const ScheduleLocals& locals() const { return LOC; }
  const SqlBuffer& sql() const { return *SQL; }

 private:
  // The loan's ledger rows, read whole, in the order they are posted.
  std::vector<payroll::LIBRecord> ReadLedger();
  void PostLedgerMovement();
  void QueueFutureAmount(const String<8>& key);
  schedule::PayrollCalendar ReadCalendar();
  schedule::PeriodDeductions ReadDeductions();
  // The February rule of the loan's day basis, after each date advance.
  void AdjustFebruary(schedule::DayBasis basis);
  // An amount its column cannot hold ends the statement (a value refused,
  // amount_refusals.h); the others are returned as their column holds
  // them.
  Decimal11 LedgerAmount(double value, std::string_view column);
  Decimal11 KeptLedgerAmount();
  Decimal11 FutureAmountOfDate(const Decimal11& queued, const Decimal11& amount, const String<8>& key);
  // PCD's interest and capital into LOC.PAGINT and LOC.PAGCAP.
  void TakePeriodDeduction();

  Progress& progress_;
  WayOut& wayOut_;
  rt::Queue<QLIRow> QLI;
  rt::Queue<QCPRow> QCP;
  std::unique_ptr<SqlBuffer> SQL;
  // The calendar, the deductions and the future amounts in date order.
  schedule::ScheduleLookups lookups_;
  ScheduleLocals LOC;
  WorkArea WRK;
};

}  // namespace lnstm
