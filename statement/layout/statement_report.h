// The loan statement's report, as data: the page, the font, the six bands
// and every control with its position, size, text, variable, picture,
// alignment and field label, in declaration order; and how many schedule
// lines its pages hold.
#pragma once

#include <memory>

#include "payroll/records/records.h"
#include "runtime/report/report.h"
#include "statement/printing/printing.h"
#include "statement/schedule/schedule.h"

namespace lnstm {

// The call's fields the report shows, bound by reference: they must
// outlive every run of the report.
struct ReportSources {
  const payroll::Globals& GLO;   // the call's copy of the globals
  const QLIRow& QLI;             // the schedule queue's buffer
  const ReportVariables& RPT;    // the printing's totals
  const PrintingLocals& LOC;     // the employee's name, the concept's description
};

// Builds the report bound to the call's fields and to the record buffers
// of the calling thread (MSP, CMP, FPF, MAM).
std::unique_ptr<rt::report::Report> makeStatementReport(const ReportSources& call);

// How many schedule lines (the opening line among them) the statement's
// pages hold, as its detail area and band heights give them: the first
// page below the employee and loan bands, each later page from the top of
// its detail area, and the first page when the closing band is still to
// fit below the lines.
struct ScheduleCapacity {
  int firstPage = 0;
  int laterPages = 0;
  int firstPageWithClosing = 0;
};
ScheduleCapacity scheduleCapacity(const rt::report::Report& report);

}  // namespace lnstm
