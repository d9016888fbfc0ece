// The statement's output: the printer set-up before the report opens, the
// report set-up right after, and the finishing (page export, preview,
// printing, restoring the printer).
#include <string>

#include "payroll_data/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/output/destinations.h"
#include "statement/output/job_title.h"
#include "statement/output/page_export.h"
#include "statement/procedure/statement.h"

namespace lnstm {

namespace {

// The statement was produced but did not reach its destination: the user
// is told why, and the host learns it beside the response, which stays 1.
void outputFailed(const std::string& reasonUtf8) {
  rt::messageBox(rt::fromUtf8(reasonUtf8));
  payroll::GlobalFault = payroll::CallFault::Output;
}

}  // namespace

void Statement::PrinterSetup() {
  rt::PrinterSettings& printer = rt::printer();
  destination = destinationOf(SYF.DESTINO.view());
  if (destination == Destination::Disk) {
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

void Statement::ReportSetup() {
  if (SYF.SLCFONT != 0) {
    const rt::report::Font font = fontFromSettings(SYF);
    for (int item = 1; item <= reportRun->lastItem(); ++item) reportRun->setItemFont(item, font);
  }
  if (SYF.LANDSCAPE != 0) reportRun->setLandscape(true);
  reportRun->directToPageQueue(pageQueue);
}

void Statement::Finishing() {
  reportRun->completePage();
  payroll::GlobalFigures.pages = static_cast<std::int32_t>(pageQueue.records());
  LOC.PAGES_COPIED = 0;
  if (destination == Destination::MetaFile) ExportPages();
  ShowPreview();
  if (LOC.PRINT_REQUESTED != 0) reportRun->markForPrinting();
  // A print that failed is told to the user, never passed over. Its text
  // names printers and files as the system does, in UTF-8.
  if (const std::string error = reportRun->close(); !error.empty()) outputFailed(error);
  rt::PrinterSettings& printer = rt::printer();
  printer.deviceName = rt::toUtf8(SYF.SAVPRINTER.trimmed());
  printer.printToFile = false;
  printer.documentName.clear();
  pageQueue.free();
}

void Statement::ShowPreview() {
  preview->init(pageQueue);
  // Titled as its print job is, so that a clerk tells one statement's
  // window from another's.
  preview->setTitle(statementTitle(payroll::MSP, payroll::EMP));
  preview->setOption(rt::PrintPreviewClass::Option::Maximize, true);
  preview->setOption(rt::PrintPreviewClass::Option::ShowPageCount, true);
  LOC.PRINT_REQUESTED = preview->display(rt::PrintPreviewClass::kFitPage, 1, 1, 1);
  preview->close();
}

// Pages the user asked for and that never reached the disk are told, not
// passed over as a finished export; an earlier export stays as it was,
// unless the failure came while the new one was being put in its place,
// which leaves no index.
void Statement::ExportPages() {
  const std::string base = rt::toUtf8(SYF.TMPFILE.trimmed());
  ExportShortfall shortfall;
  LOC.PAGES_COPIED = exportPages(pageQueue, base, reportRun->geometry(), &shortfall);
  if (!shortfall.any()) return;
  std::string message = "No se pudieron exportar las paginas en " + base + ": " + shortfall.reason();
  if (shortfall.duringCommit) message += "; la exportacion quedo sin indice";
  outputFailed(message);
}

}  // namespace lnstm
