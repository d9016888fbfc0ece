// The run of LNSTM: the order of the phases, the four lookups with their
// messages, the response code and the single way out.
#include <algorithm>
#include <limits>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/libraries/print_setup.h"
#include "runtime/dates/day_number.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"

namespace lnstm {

namespace data = payroll::data;

void Statement::Run() {
  QLI.free();
  LookupRecords();

  GLO.FECHA = rt::today();
  GLO.HORA = rt::clockNow();
  PublishPrintDate();

  payroll::O_GETDEV();
  if (SYF.PROCESO.blank()) ExitStatement();

  LOC.RESPONSE = 2;
  payroll::GlobalRequest = 0;
  payroll::GlobalResponse = 0;

  PrinterSetup();

  const std::int64_t loans = data::records(data::File::MSP);
  LOC.RECS_TOTAL = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(loans, 0, std::numeric_limits<std::int32_t>::max()));
  LOC.RECS_CYCLE = 0;
  LOC.PCT = 0;
  OpenProgress();

  reportRun = std::make_unique<rt::report::ReportRun>(*report);
  ReportSetup();

  BuildSchedule();

  LOC.RECS_TOTAL = static_cast<std::int32_t>(QLI.records());
  LOC.RECS_CYCLE = 0;
  LOC.PCT = 0;
  PrintStatement();

  LOC.RESPONSE = 1;
  Finishing();
  ExitStatement();
}

namespace {

// A record the statement cannot do without is missing: say so and leave.
bool fetchFailed(data::Key key) {
  data::fetch(key);
  return !data::errorText().empty();
}

}  // namespace

// The order matters: the payroll type is looked up through the employee
// just fetched, and only the first missing record is reported.
void Statement::LookupRecords() {
  using payroll::CMP;
  using payroll::EMP;
  using payroll::FPF;
  using payroll::MSP;
  using payroll::TNM;

  data::clear(data::File::CMP);
  CMP.CODE = MSP.CLASE_PRE.view();
  if (fetchFailed(data::Key::CMPLLAVE)) {
    rt::messageBox("Clase de Prestamo no encontrado");
    ExitStatement();
  }

  data::clear(data::File::EMP);
  EMP.CODE = MSP.EMPLEADO.view();
  if (fetchFailed(data::Key::EMPLLAVE)) {
    rt::messageBox("Empleado no localizado");
    ExitStatement();
  }

  data::clear(data::File::TNM);
  TNM.CODE = EMP.TIPO_NOM.view();
  if (fetchFailed(data::Key::TNMLLAVE)) {
    rt::messageBox("Tipo de nomina no localizado");
    ExitStatement();
  }

  // The payment form is optional: without it the description prints blank.
  data::clear(data::File::FPF);
  FPF.CODE = MSP.FORMAPAGO.view();
  if (fetchFailed(data::Key::FPFLLAVE)) data::clear(data::File::FPF);
}

void Statement::ExitStatement() {
  QLI.free();
  payroll::GlobalResponse = static_cast<std::uint8_t>(LOC.RESPONSE != 0 ? LOC.RESPONSE : 2);
  throw ExitStatementSignal{};
}

}  // namespace lnstm
