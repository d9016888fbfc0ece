// The single way out of LNSTM: whatever ends the call (ExitStatement from
// any depth, the user ending the application at a stop, an unexpected
// failure), the call state is released exactly once before control leaves.
#include "statement/procedure/lnstm.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"

namespace lnstm {

namespace {

enum class Ending { Returned, EndApplication };

Ending runCall() {
  payroll::GlobalFault = payroll::CallFault::None;
  payroll::GlobalFigures = {};
  try {
    auto call = std::make_unique<Statement>();
    try {
      call->Run();
    } catch (const ExitStatementSignal&) {
      // GlobalResponse is set; the call state is released as `call` goes.
    }
  } catch (const rt::EndApplication&) {
    payroll::GlobalResponse = 2;
    return Ending::EndApplication;
  } catch (const std::bad_alloc&) {
    payroll::GlobalResponse = 2;
    rt::messageBox("No hay memoria suficiente para generar el reporte", rt::MessageIcon::Error);
  } catch (const std::exception& e) {
    // Not a way out the statement plans for; the host still gets a
    // definite answer and the user a reason.
    payroll::GlobalResponse = 2;
    rt::messageBox("No se pudo generar el reporte: " + rt::fromUtf8(e.what()), rt::MessageIcon::Error);
  }
  return Ending::Returned;
}

}  // namespace

void runStatement() noexcept {
  // The application ends only after the call state is gone, so no page
  // image or window outlives a stop.
  if (runCall() == Ending::EndApplication) rt::endApplication();
}

}  // namespace lnstm
