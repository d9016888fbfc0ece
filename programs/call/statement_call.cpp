// Loading a statement's records, calling the module and reading what came
// of it (see statement_call.h).
#include "programs/call/statement_call.h"

#include <filesystem>
#include <stdexcept>

#include "programs/call/exit_status.h"
#include "programs/call/message_capture.h"
#include "payroll/data/data_library.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"
#include "runtime/windows/windows.h"

namespace app {
namespace {

namespace data = payroll::data;

[[noreturn]] void failOnData(const data::Outcome& outcome) { throw RecordsFailure(rt::toUtf8(outcome.message)); }

// A key field holds the value whole and exactly, or the fetch would look
// up a cut one, or another loan's: a character the field's character set
// cannot hold would be looked up as '?'.
template <class Field>
void setKey(Field& field, const std::string& utf8, const char* what) {
  // Converting there and back exposes what the field cannot hold: a character replaced by '?'
  // comes back as '?' and no longer equals the text given, so the key is refused before any fetch.
  const std::string value = rt::fromUtf8(utf8);
  if (rt::toUtf8(value) != utf8)
    throw std::runtime_error(std::string("el ") + what + " \"" + utf8 +
                             "\" tiene caracteres que la clave del registro no puede guardar");
  // The length is taken from the converted text, not the UTF-8, and trailing blanks do not count:
  // with a capacity of 10, ten characters and three blanks pass, eleven characters are refused.
  if (rt::trimRight(value).size() > Field::capacity)
    throw std::runtime_error(std::string("el ") + what + " \"" + utf8 + "\" tiene más de " +
                             std::to_string(Field::capacity) + " caracteres");
  field = value;
}

void loadLoan(const std::string& employee, const std::string& loan) {
  // Cleared first, so that nothing of the loan before it stays in this thread's buffer beside the
  // new keys.
  data::clear(data::File::MSP);
  setKey(payroll::MSP.EMPLEADO, employee, "código de empleado");
  setKey(payroll::MSP.N_PRESTAMO, loan, "número de préstamo");
  const data::Outcome found = data::fetch(data::Key::MSPLLAVE);
  if (found.failed()) failOnData(found);
  if (found.missing())
    throw std::runtime_error("no existe el préstamo " + loan + " del empleado " + employee + " en la base de datos");
}

// A named record must exist, and a miss throws; without a name a miss is accepted, since a
// database may have no such record.
void loadPageHeaderRecord(const std::optional<std::string>& code) {
  data::clear(data::File::MAM);
  if (code) {
    setKey(payroll::MAM.CODE, *code, "registro de encabezado");
    const data::Outcome named = data::fetch(data::Key::MAMLLAVE);
    if (named.failed()) failOnData(named);
    if (named.missing())
      throw std::runtime_error("no existe el registro MAM " + *code + " en la base de datos");
    return;
  }
  // The order by CODE makes "the first" the lowest code, the same one on each call, rather than
  // whichever row the database returns first.
  const data::Outcome set = data::setSql(data::File::MAM, "SELECT * FROM MAM ORDER BY CODE");
  if (set.failed()) failOnData(set);
  const data::Outcome first = data::next(data::File::MAM);
  if (first.failed()) failOnData(first);
  if (first.missing()) data::clear(data::File::MAM);
}

// The call wrote back the settings it used (see "Calls on several
// threads" in the README).
Delivery deliveryOfCall() {
  // Held until the returned Delivery is built, so its texts and the printed flag are read under
  // one lock.
  const auto lock = payroll::lockGlobals();
  const payroll::PrintSettings& used = payroll::SYF;
  return {rt::toUtf8(used.DESTINO.trimmed()), rt::toUtf8(used.TMPFILE.trimmed()),
          rt::toUtf8(used.SAVPRINTER.trimmed()), payroll::GlobalFigures.printed};
}

}  // namespace

void loadStatementRecords(const std::string& employee, const std::string& loan,
                          const std::optional<std::string>& pageHeader) {
  loadLoan(employee, loan);
  loadPageHeaderRecord(pageHeader);
}

void setStatementGlobals(const std::string& company, const std::string& user) {
  const auto lock = payroll::lockGlobals();
  payroll::GLO.EMPRESA = rt::fromUtf8(company);
  payroll::GLO.USUARIO = rt::fromUtf8(user);
}

CallOutcome outcomeOfCall(std::uint8_t response, payroll::CallFault fault, bool wentOnAfterStop) {
  using payroll::CallFault;
  // Tested before the fault: response 1 with an Output fault is still DataFailure once a stop was
  // gone on from. Response 0 passes by all three tests and gives NotRun, whatever the stops
  // counted.
  if (wentOnAfterStop && (response == 1 || response == 2)) return CallOutcome::DataFailure;
  if (response == 1) return fault == CallFault::Output ? CallOutcome::OutputFailed : CallOutcome::Produced;
  if (response == 2) return fault == CallFault::Data ? CallOutcome::DataFailure : CallOutcome::EndedEarly;
  return CallOutcome::NotRun;
}

CallOutcome callModule(const std::function<void()>& procedure) {
  // Zero is neither 1 nor 2, so a procedure that returns without setting a response is told as
  // NotRun, not as the result of the call before it.
  payroll::GlobalResponse = 0;
  payroll::GlobalFigures = {};
  // Must be made before the procedure runs, as goneOn() is asked for the stops of this call alone.
  const rt::ThreadStopCount stops;
  procedure();
  return outcomeOfCall(payroll::GlobalResponse, payroll::GlobalFault, stops.goneOn() > 0);
}

int exitStatusOf(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::Produced: return kExitProduced;
    case CallOutcome::EndedEarly: return kExitEndedEarly;
    case CallOutcome::OutputFailed: return kExitOutputFailed;
    case CallOutcome::DataFailure: return kExitDataFailure;
    // Both share the general failure status, 1. With no default label, a compiler that checks
    // switches can point out an outcome added later.
    case CallOutcome::NotRun:
    case CallOutcome::Cancelled: break;
  }
  return kExitFailure;
}

StatementSession::StatementSession(const std::string& database, Procedure procedure)
    : procedure_(std::move(procedure)) {
  std::error_code ignored;
  // An error while looking at the path counts as no such file. A server address skips the test,
  // having no file to look for.
  if (!data::isServerAddress(database) && !std::filesystem::is_regular_file(database, ignored))
    throw std::runtime_error("No existe la base de datos " + database);
  data::open(database);
}

StatementSession::~StatementSession() { data::close(); }

StatementResult StatementSession::print(const StatementRequest& request) {
  StatementResult result;
  // Captures from before the records are loaded. The early returns below never call finish(); the
  // destructor then restores standard error and passes on what was written.
  MessageCapture shown;
  try {
    loadStatementRecords(request.employee, request.loan, request.pageHeader);
  } catch (const RecordsFailure& e) {
    result.outcome = CallOutcome::DataFailure;
    result.message = e.what();
    return result;
  } catch (const std::exception& e) {
    // The outcome keeps its initial NotRun, which exitStatusOf turns into 1, and the delivery
    // stays empty.
    result.message = e.what();
    return result;
  }
  setStatementGlobals(request.company, request.user);
  result.outcome = callModule(procedure_);
  result.message = shown.finish();
  result.delivery = deliveryOfCall();
  return result;
}

}  // namespace app
