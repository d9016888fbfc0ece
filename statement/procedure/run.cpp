// The run of LNSTM: the order of the phases, the four lookups with their
// messages, the check of the loan's first installment date, the response
// code and the single way out.
#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "runtime/dates/day_number.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"

namespace lnstm {

namespace data = payroll::data;

void Statement::Run() {
  OpenStatement();
  ReadAndSchedule();
  PrintLines();
  FinishStatement();
}

void Statement::OpenStatement() {
  schedule_.lines().free();
  LookupRecords();

  const rt::Moment now = rt::now();  // one reading: date and time of the same instant
  GLO.FECHA = now.day;
  GLO.HORA = now.time;
  PublishPrintDate();

  payroll::O_GETDEV();
  if (output_.settings().PROCESO.blank()) ExitStatement();

  LOC.RESPONSE = 2;
  payroll::GlobalRequest = 0;
  payroll::GlobalResponse = 0;

  output_.PrinterSetup();

  // Everything the schedule and its printing read comes from one snapshot
  // of the database: the ledger, the calendar, the deductions and the
  // concepts agree with each other whatever is written meanwhile. It opens
  // after the device dialog and closes before the preview, the two places
  // where the call waits on the user, so no writer of the payroll waits on
  // them.
  snapshot_.begin();
  const data::RecordCount loans = data::records(data::File::MSP);
  if (loans.outcome.failed()) EndOnDataFailure(loans.outcome.message);
  progress_.StartPhase(static_cast<std::int32_t>(
      std::clamp<std::int64_t>(loans.count, 0, std::numeric_limits<std::int32_t>::max())));
  progress_.OpenProgress();

  output_.OpenReport(*report_);
  output_.ReportSetup();
}

void Statement::ReadAndSchedule() { schedule_.BuildSchedule(); }

void Statement::PrintLines() {
  progress_.StartPhase(static_cast<std::int32_t>(schedule_.lines().records()));
  printing_.PrintStatement(output_.reportRun());
  snapshot_.end();
}

void Statement::FinishStatement() {
  LOC.RESPONSE = 1;
  output_.Finishing();
  ExitStatement();
}

namespace {

// A record the statement cannot do without: a missing one is reported
// with its message and ends the call; a failure of the database ends it
// as every data failure does.
void requireRecord(Statement& s, data::Key key, std::string_view missingMessage) {
  const data::Outcome found = data::fetch(key);
  if (found.failed()) s.EndOnDataFailure(found.message);
  if (found.missing()) {
    rt::messageBox(missingMessage);
    s.ExitStatement();
  }
}

// The schedule starts at the loan's first installment: without that date
// there is no statement to give.
void requireFirstInstallmentDate(Statement& s) {
  const payroll::MSPRecord& loan = payroll::MSP;
  if (!loan.F_INICIO.empty()) return;
  s.EndOnDataFailure("El prestamo " + std::string(rt::trimRight(loan.N_PRESTAMO.view())) + " del empleado " +
                     std::string(rt::trimRight(loan.EMPLEADO.view())) +
                     " no tiene fecha de inicio de las cuotas (MSP.F_INICIO)");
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
  requireRecord(*this, data::Key::CMPLLAVE, "Clase de Prestamo no encontrado");

  data::clear(data::File::EMP);
  EMP.CODE = MSP.EMPLEADO.view();
  requireRecord(*this, data::Key::EMPLLAVE, "Empleado no localizado");

  data::clear(data::File::TNM);
  TNM.CODE = EMP.TIPO_NOM.view();
  requireRecord(*this, data::Key::TNMLLAVE, "Tipo de nomina no localizado");

  // The payment form is optional: without it the description prints blank.
  data::clear(data::File::FPF);
  FPF.CODE = MSP.FORMAPAGO.view();
  const data::Outcome paymentForm = data::fetch(data::Key::FPFLLAVE);
  if (paymentForm.failed()) EndOnDataFailure(paymentForm.message);
  if (paymentForm.missing()) data::clear(data::File::FPF);

  requireFirstInstallmentDate(*this);
}

void Statement::ExitStatement() {
  schedule_.lines().free();
  payroll::GlobalResponse = static_cast<std::uint8_t>(LOC.RESPONSE != 0 ? LOC.RESPONSE : 2);
  throw ExitStatementSignal{};
}

}  // namespace lnstm
