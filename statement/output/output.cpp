// The statement's output: the printer set-up before the report opens, the
// report set-up right after, and the finishing (page export, preview,
// printing, restoring the printer).
#include <filesystem>
#include <string>
#include <system_error>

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

// The files of "Disco" and "MetaFile" go into a folder that may not exist
// yet; it is made first. A folder that cannot be made shows as the file
// that could not be written.
void makeFolderOf(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

}  // namespace

void Statement::PrinterSetup() {
  rt::PrinterSettings& printer = rt::printer();
  if (isDiskDestination(SYF.DESTINO.view())) {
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
  LOC.PAGES_COPIED = 0;
  if (isMetaFileDestination(SYF.DESTINO.view())) ExportPages();
  ShowPreview();
  rt::PrinterSettings& printer = rt::printer();
  if (LOC.PRINT_REQUESTED != 0) {
    if (printer.printToFile) makeFolderOf(printer.fileName);
    reportRun->markForPrinting();
  }
  // A print that failed is told to the user, never passed over.
  if (const std::string error = reportRun->close(); !error.empty()) rt::messageBox(error);
  printer.deviceName = rt::toUtf8(SYF.SAVPRINTER.trimmed());
  printer.printToFile = false;
  printer.documentName.clear();
  pageQueue.free();
}

void Statement::ShowPreview() {
  preview->init(pageQueue);
  preview->setOption(rt::PrintPreviewClass::Option::Maximize, true);
  preview->setOption(rt::PrintPreviewClass::Option::ShowPageCount, true);
  LOC.PRINT_REQUESTED = preview->display(rt::PrintPreviewClass::kFitPage, 1, 1, 1);
  preview->close();
}

// The export goes on past every failed file as it always has, but pages the
// user asked for and that never reached the disk are told, not passed over
// as a finished export. A missing folder of the base is the common cause,
// so it is made first.
void Statement::ExportPages() {
  const std::string base = rt::toUtf8(SYF.TMPFILE.trimmed());
  makeFolderOf(base);
  ExportShortfall shortfall;
  LOC.PAGES_COPIED = exportPages(pageQueue, base, &shortfall);
  if (shortfall.any()) rt::messageBox("No se pudieron exportar las paginas en " + std::string(SYF.TMPFILE.trimmed()));
}

}  // namespace lnstm
