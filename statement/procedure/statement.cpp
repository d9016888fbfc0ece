// The call state of LNSTM: what is created on entry and released, exactly
// once, on every way out.
#include "statement/procedure/statement.h"

#include "runtime/report/report.h"
#include "statement/layout/statement_report.h"

namespace lnstm {

std::atomic<long> CallStateCounts::created{0};
std::atomic<long> CallStateCounts::released{0};

Statement::Released::~Released() { CallStateCounts::released.fetch_add(1); }

// The parts are built in declaration order, each given the parts it
// works with; the layout is bound to their fields and the progress window
// prepared, but nothing is shown and the report is not opened yet. The
// layout binds the call's GLO by reference, so the snapshot may follow it.
Statement::Statement()
    : schedule_(progress_, *this),
      printing_(schedule_.lines(), progress_, *this),
      report_(makeStatementReport({GLO, schedule_.lines().buffer(), printing_.variables(), printing_.locals()})) {
  TakeSharedGlobals();
  CallStateCounts::created.fetch_add(1);
}

// The clean-up is the members' destruction, in the order statement.h
// gives.
Statement::~Statement() = default;

}  // namespace lnstm
