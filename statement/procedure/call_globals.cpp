// The call's own copies of the process-wide GLO globals and SYF print
// settings: the copies taken when the call starts, and the publishing of
// the print date and time, each under the globals' lock (the output
// publishes the printer to return to).
#include "payroll/records/records.h"
#include "statement/procedure/statement.h"

namespace lnstm {

void Statement::TakeSharedGlobals() {
  const auto lock = payroll::lockGlobals();
  GLO = payroll::GLO;
  output_.settings() = payroll::SYF;
}

// The host reads the print date and time in GLO after the call.
void Statement::PublishPrintDate() {
  const auto lock = payroll::lockGlobals();
  payroll::GLO.FECHA = GLO.FECHA;
  payroll::GLO.HORA = GLO.HORA;
}

}  // namespace lnstm
