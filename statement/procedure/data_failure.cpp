// The end of a call on a data failure: a keyed fetch or a row read that
// the database failed (a missing table or column, a refused privilege, a
// lost connection, a damaged file), a value its column cannot hold, or a
// loan the statement cannot be built from. It runs before the report is
// opened (the lookups, the count of loans) or while the schedule is read
// and its bands are laid out (a row, a value a picture cannot show, a
// concept's description): by then page images may stand in the page
// queue, in memory or in the run's private folder, but none has reached
// the destination. Exporting, previewing and printing belong to the
// finishing, which does not follow: the report run, never marked for
// printing, goes with the call state, and its page images with it.
#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"

namespace lnstm {

void Statement::EndOnDataFailure(std::string_view message) {
  rt::messageBox(message);
  payroll::GlobalFault = payroll::CallFault::Data;
  // From the printer set-up on (LOC.RESPONSE is 2 from then) the printer
  // may point at the generic printer and a file: it is given back as the
  // finishing gives it back, so that no later call prints into that file.
  if (LOC.RESPONSE == 2) output_.GiveBackPrinter();
  // Whatever phase the call is in, it did not produce the statement.
  LOC.RESPONSE = 2;
  ExitStatement();
}

}  // namespace lnstm
