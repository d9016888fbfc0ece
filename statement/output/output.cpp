// The statement's output: the printer set-up before the report opens, the
// report set-up right after, and the finishing (page export, preview,
// printing, restoring the printer).
#include "statement/output/output.h"

#include <string>
#include <utility>

#include "payroll/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/values/output_outcome.h"
#include "runtime/windows/windows.h"
#include "statement/output/job_title.h"
#include "statement/output/page_export.h"

namespace lnstm {

namespace {

// The statement was produced but did not reach its destination: the user
// is told why, in the output's own words (UTF-8, naming printers and
// files as the system does), and the host learns it beside the response,
// which stays 1.
void tellOutputFailure(const rt::OutputOutcome& outcome) {
  if (outcome.ok()) return;
  rt::messageBox(rt::fromUtf8(outcome.reason));
  payroll::GlobalFault = payroll::CallFault::Output;
}

// Pages the user asked for and that never reached the disk are told, not
// passed over as a finished export; an earlier export stays as it was,
// unless the failure came while the new one was being put in its place,
// which leaves no index.
rt::OutputOutcome exportOutcome(const std::string& base, const ExportShortfall& shortfall) {
  if (!shortfall.any()) return rt::outputDone();
  std::string reason = "No se pudieron exportar las páginas en " + base + ": " + shortfall.reason();
  if (shortfall.duringCommit) reason += "; la exportación quedó sin índice";
  return rt::outputFailed(std::move(reason));
}

}  // namespace

Output::Output() : preview_(std::make_unique<rt::PrintPreviewClass>()) {}

// An open report is closed (and its page images removed) by its own
// destructor; an export not finished drops what it wrote.
Output::~Output() { pageQueue_.watch({}); }

// The output-device dialog publishes what it fills; the printer to return
// to is the one setting the statement changes itself.
void Output::PublishSavedPrinter() {
  const auto lock = payroll::lockGlobals();
  payroll::SYF.SAVPRINTER = SYF.SAVPRINTER;
}

void Output::PrinterSetup() {
  rt::PrinterSettings& printer = rt::printer();
  steps_ = stepsOf(payroll::destinationOf(SYF.DESTINO.view()));
  if (steps_.printsIntoFile) {
    // The settings hold Windows-1252 like every record text; printer names
    // and paths are UTF-8 on the system side.
    SYF.SAVPRINTER = rt::fromUtf8(printer.deviceName);
    PublishSavedPrinter();
    printer.deviceName = rt::toUtf8(SYF.GENPRINT.trimmed());
    printer.printToFile = true;
    printer.fileName = rt::toUtf8(SYF.TMPFILE.trimmed());
  }
  printer.copies = SYF.NCOPIAS;
  // Named in the print queue (and in the PDF) after the loan and the employee.
  printer.documentName = statementTitle(payroll::MSP, payroll::EMP);
}

void Output::OpenReport(const rt::report::Report& layout) {
  reportRun_ = std::make_unique<rt::report::ReportRun>(layout);
  layoutFont_ = layout.font;
}

void Output::ReportSetup() {
  if (SYF.SLCFONT != 0) {
    const rt::report::Font font = fontFromSettings(SYF, layoutFont_);
    for (int item = 1; item <= reportRun_->lastItem(); ++item) reportRun_->setItemFont(item, font);
  }
  if (SYF.LANDSCAPE != 0) reportRun_->setLandscape(true);
  reportRun_->directToPageQueue(pageQueue_);
  if (steps_.exportsPages) BeginPageExport();
}

// The pages go to their files while the report is still laid out; they
// are named only at the export, after the report is finished.
void Output::BeginPageExport() {
  pageExport_ = std::make_unique<PageExport>(rt::toUtf8(SYF.TMPFILE.trimmed()));
  pageQueue_.watch([export_ = pageExport_.get()](const rt::wmf::StoredPage& page) { export_->pageFinished(page); });
}

void Output::Finishing() {
  reportRun_->completePage();
  payroll::GlobalFigures.pages = static_cast<std::int32_t>(pageQueue_.records());
  LOC.PAGES_COPIED = 0;
  if (steps_.exportsPages) ExportPages();
  ShowPreview();
  payroll::GlobalFigures.printed = LOC.PRINT_REQUESTED != 0;
  if (LOC.PRINT_REQUESTED != 0) reportRun_->markForPrinting();
  // A print that failed is told to the user, never passed over.
  tellOutputFailure(reportRun_->close());
  GiveBackPrinter();
  rt::printer().documentName.clear();
  pageQueue_.free();
}

// From the printer set-up on the printer may point at the generic printer
// and a file: it is given back from this call's own settings, as another
// thread's call may be changing the shared ones, so that no later call
// prints into that file.
void Output::GiveBackPrinter() {
  rt::PrinterSettings& printer = rt::printer();
  printer.deviceName = rt::toUtf8(SYF.SAVPRINTER.trimmed());
  printer.printToFile = false;
}

void Output::ShowPreview() {
  preview_->init(pageQueue_);
  // Titled as its print job is, so that a clerk tells one statement's
  // window from another's.
  preview_->setTitle(statementTitle(payroll::MSP, payroll::EMP));
  preview_->setOption(rt::PrintPreviewClass::Option::Maximize, true);
  preview_->setOption(rt::PrintPreviewClass::Option::ShowPageCount, true);
  LOC.PRINT_REQUESTED = preview_->display(rt::PrintPreviewClass::kFitPage, 1, 1, 1);
  preview_->close();
}

void Output::ExportPages() {
  const std::string base = rt::toUtf8(SYF.TMPFILE.trimmed());
  ExportShortfall shortfall;
  pageQueue_.watch({});  // the pages are all in
  if (!pageExport_) pageExport_ = std::make_unique<PageExport>(base);
  LOC.PAGES_COPIED = pageExport_->finish(pageQueue_, reportRun_->geometry(), &shortfall);
  pageExport_.reset();
  tellOutputFailure(exportOutcome(base, shortfall));
}

}  // namespace lnstm
