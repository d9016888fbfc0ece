// The call state of LNSTM: what is created on entry and released, exactly
// once, on every way out.
#include "statement/procedure/statement.h"

#include "runtime/preview/print_preview.h"
#include "runtime/report/report.h"
#include "statement/layout/statement_report.h"
#include "statement/progress/progress_window.h"

namespace lnstm {

std::atomic<long> CallStateCounts::created{0};
std::atomic<long> CallStateCounts::released{0};

Statement::Released::~Released() { CallStateCounts::released.fetch_add(1); }

// Members are built in declaration order; the layout and the progress
// window are prepared bound to the members they show, but nothing is shown
// and the report is not opened yet. The layout binds the call's GLO by
// reference, so the snapshot may follow it.
Statement::Statement()
    : SQL(std::make_unique<SqlBuffer>()),
      report(makeStatementReport(*this)),
      progress(std::make_unique<ProgressWindow>(LOC.PCT_SHOWN)),
      preview(std::make_unique<rt::PrintPreviewClass>()) {
  TakeSharedGlobals();
  QLI.clear();
  QCP.clear();
  CallStateCounts::created.fetch_add(1);
}

// The clean-up is the members' destruction, in the order statement.h
// gives; an open report is closed (and its page images removed) by its
// own destructor.
Statement::~Statement() = default;

}  // namespace lnstm
