// The call's own copies of the process-wide GLO globals and SYF print
// settings: the snapshot taken when the call starts, and the publishing of
// what the call sets, each under the globals' lock.
#include "payroll_data/records/records.h"
#include "statement/procedure/statement.h"

namespace lnstm {

void Statement::TakeSharedGlobals() {
  const auto lock = payroll::lockGlobals();
  GLO = payroll::GLO;
  SYF = payroll::SYF;
}

// The host reads the print date and time in GLO after the call.
void Statement::PublishPrintDate() {
  const auto lock = payroll::lockGlobals();
  payroll::GLO.FECHA = GLO.FECHA;
  payroll::GLO.HORA = GLO.HORA;
}

// The output-device dialog publishes what it fills; the printer to return
// to is the one setting the statement changes itself.
void Statement::PublishSavedPrinter() {
  const auto lock = payroll::lockGlobals();
  payroll::SYF.SAVPRINTER = SYF.SAVPRINTER;
}

}  // namespace lnstm
