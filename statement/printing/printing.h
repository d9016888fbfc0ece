// The printing of one call: the statement's bands printed from the
// schedule's lines, and the totals and computed values the layout shows
// (the report variables RPT and the printing's local fields LOC).
//
// Totals are pictured texts, each formatted and read back by its own
// picture (statement/printing/report_names.h). Every line printed is one
// step of the progress; a concept that cannot be read, or a total or an
// installment that its picture has no room for, leaves the call through
// the procedure's way out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "payroll/records/records.h"
#include "runtime/queue/queue.h"
#include "runtime/text/fixed_text.h"
#include "statement/schedule/schedule.h"

namespace rt::report { class ReportRun; }

namespace lnstm {

class Progress;
class WayOut;

// Report variables: totals and computed values held as pictured texts.
struct ReportVariables {
  String<9> VLR_EXC;
  String<11> VALOR;
  String<12> V_KT;
  String<11> V_IT;
  String<11> V_ST;
  String<13> VTOTAL;
  String<12> CUOTA;
  std::int32_t CPERIODO = 0;
};

// The printing's local fields.
struct PrintingLocals {
  CString<51> APELLNOMB;    // the employee's surnames and names
  CString<31> DESCRIPCION;  // the description of the line's concept
};

// The concept records fetched for the statement, by code.
using ConceptRecords = std::map<std::string, payroll::CPTRecord, std::less<>>;

// The routines and fields the statement is known by keep their names
// (PrintStatement, SumLedger, PrintCommitments; RPT, LOC, QLI); the
// class's own helpers and accessors are named as the rest of the code.
class Printing {
 public:
  Printing(rt::Queue<QLIRow>& lines, Progress& progress, WayOut& wayOut);
  Printing(const Printing&) = delete;
  Printing& operator=(const Printing&) = delete;

  // The employee, the loan with its totals, one line per row of QLI and
  // the closing, printed on the open report (with none, only the totals
  // are computed). Leaves the figures in GlobalFigures.
  void PrintStatement(rt::report::ReportRun* report);

  // What the layout shows; the tests set one variable to print a band.
  ReportVariables& variables() { return RPT; }
  const ReportVariables& variables() const { return RPT; }
  const PrintingLocals& locals() const { return LOC; }

 private:
  void SumLedger();
  void PrintCommitments(rt::report::ReportRun* report);
  std::string amountToPay();
  std::string conceptDescription(std::string_view code);

  rt::Queue<QLIRow>& QLI;
  Progress& progress_;
  WayOut& wayOut_;
  ReportVariables RPT;
  PrintingLocals LOC;
  // Each concept is fetched once per statement.
  ConceptRecords conceptDescriptions_;
};

}  // namespace lnstm
