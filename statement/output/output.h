// The output of one call: the call's own copy of the output-device
// settings (SYF), which the device dialog fills, the destination they
// name, the open report and the pages it queues, the print preview, the
// page export of "MetaFile" and the printer's set-up and restoring.
//
// The procedure sets the printer up before the report opens, opens the
// report on the statement's layout and sets it up, and at the end has it
// finished: the pages exported, previewed, printed when the user asks,
// the printer given back. A print or an export that fails is told to the
// user and to the host (GlobalFault Output); the response stays 1.
#pragma once

#include <cstdint>
#include <memory>

#include "payroll/records/records.h"
#include "runtime/report/page_queue.h"
#include "statement/output/destinations.h"

namespace rt::report { class Report; class ReportRun; }
namespace rt { class PrintPreviewClass; }

namespace lnstm {

class PageExport;

// The procedure's local fields of the output.
struct OutputLocals {
  std::uint8_t PRINT_REQUESTED = 0;  // the preview's answer: 1 print
  std::int32_t PAGES_COPIED = 0;     // page files the export put in place
};

class Output {
 public:
  Output();
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The destination parsed once; "Disco" points the printer at the
  // generic printer and the file, keeping the printer to return to.
  void PrinterSetup();
  // Opens the report on a layout (the statement's; a test's own), not yet
  // set up.
  void OpenReport(const rt::report::Report& layout);
  // The replacement font, the orientation, and the pages into the queue.
  void ReportSetup();
  void Finishing();
  void ShowPreview();
  // The printer as the call found it, from this call's own settings.
  void GiveBackPrinter();

  // The call's settings: taken from the shared ones when the call starts,
  // filled by the device dialog.
  payroll::PrintSettings& settings() { return SYF; }
  // The open report; null until it is opened.
  rt::report::ReportRun* reportRun() { return reportRun_.get(); }
  rt::PageQueue& pages() { return pageQueue_; }
  const OutputLocals& locals() const { return LOC; }

 private:
  void BeginPageExport();
  void ExportPages();
  void PublishSavedPrinter();

  payroll::PrintSettings SYF;
  payroll::CallSettingsScope settingsScope_{SYF};  // O_GETDEV fills this call's SYF
  // The destination's steps, read once at the printer set-up: the call
  // goes by them to the end, whatever the shared settings hold meanwhile.
  DestinationSteps steps_;
  OutputLocals LOC;
  rt::PageQueue pageQueue_;
  std::unique_ptr<rt::report::ReportRun> reportRun_;
  // The font the opened layout states for itself: what the replacement
  // font falls back on where the settings leave a part of it blank.
  rt::report::Font layoutFont_;
  std::unique_ptr<rt::PrintPreviewClass> preview_;  // shows pageQueue_
  // The "MetaFile" export, begun when the report is set up: it writes
  // each page as the report finishes it (pageQueue_ tells it).
  std::unique_ptr<PageExport> pageExport_;
};

}  // namespace lnstm
