// Loading a statement's records, calling the module and reading its
// outcome (see statement_call.h).
#include "programs/desk/statement_call.h"

#include <filesystem>
#include <stdexcept>

#include "programs/desk/message_capture.h"
#include "payroll/data/data_library.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace app {
namespace {

namespace data = payroll::data;

// Loads the records of a statement into the payroll globals, runs the procedure and reads back
// what it reported. A StatementSession holds the database open from its constructor to its
// destructor, and print works in a fixed order: records, globals, call, outcome. The procedure
// takes no arguments and returns nothing, so what it needs and what it answers travel through
// shared globals. Database failures while loading are thrown as RecordsFailure and other refusals
// as runtime_error; print turns both into a result.
[[noreturn]] void failOnData(const data::Outcome& outcome) { throw RecordsFailure(rt::toUtf8(outcome.message)); }

// A key field holds the value whole and exactly, or the fetch would look
// up a cut one, or another loan's: a character the field's character set
// cannot hold would be looked up as '?'.
template <class Field>
void setKey(Field& field, const std::string& utf8, const char* what) {
  const std::string value = rt::fromUtf8(utf8);
  if (rt::toUtf8(value) != utf8)
    throw std::runtime_error(std::string("el ") + what + " \"" + utf8 +
                             "\" tiene caracteres que la clave del registro no puede guardar");
  // Trailing blanks do not count: for a capacity of 4, "AB12 " is accepted and "AB123" refused.
  if (rt::trimRight(value).size() > Field::capacity)
    throw std::runtime_error(std::string("el ") + what + " \"" + utf8 + "\" tiene más de " +
                             std::to_string(Field::capacity) + " caracteres");
  field = value;
}

void loadLoan(const std::string& employee, const std::string& loan) {
  // Clearing comes before the keys are set, so that no field of a loan loaded earlier remains and
  // the new keys are not wiped.
  data::clear(data::File::MSP);
  setKey(payroll::MSP.EMPLEADO, employee, "código de empleado");
  setKey(payroll::MSP.N_PRESTAMO, loan, "número de préstamo");
  const data::Outcome found = data::fetch(data::Key::MSPLLAVE);
  // A failed fetch and a missing loan are kept apart because print reports only the first as a
  // DataFailure.
  if (found.failed()) failOnData(found);
  if (found.missing())
    throw std::runtime_error("no existe el préstamo " + loan + " del empleado " + employee + " en la base de datos");
}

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
  // With no code given, the record with the lowest CODE serves as the header.
  const data::Outcome set = data::setSql(data::File::MAM, "SELECT * FROM MAM ORDER BY CODE");
  if (set.failed()) failOnData(set);
  const data::Outcome first = data::next(data::File::MAM);
  if (first.failed()) failOnData(first);
  // An empty table is no error here: the record stays blank and loading succeeds, while a code
  // asked for by name must exist.
  if (first.missing()) data::clear(data::File::MAM);
}

// The call wrote back the settings it used (see "Calls on several
// threads" in the README).
Delivery deliveryOfCall() {
  // The returned Delivery is built before the lock is released, so its fields belong to one
  // consistent reading of the settings.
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
  // The lock ends with this function; print does not hold it while the procedure runs.
  const auto lock = payroll::lockGlobals();
  payroll::GLO.EMPRESA = rt::fromUtf8(company);
  payroll::GLO.USUARIO = rt::fromUtf8(user);
}

// The response decides first and the fault only refines it: 1 with CallFault::Data is still
// Produced, and 2 with CallFault::Output is still EndedEarly. Any other response, such as the 0
// print sets beforehand, gives NotRun.
Outcome outcomeOfCall(std::uint8_t response, payroll::CallFault fault) {
  using payroll::CallFault;
  if (response == 1) return fault == CallFault::Output ? Outcome::OutputFailed : Outcome::Produced;
  if (response == 2) return fault == CallFault::Data ? Outcome::DataFailure : Outcome::EndedEarly;
  return Outcome::NotRun;
}

StatementSession::StatementSession(const std::string& database, Procedure procedure)
    : procedure_(std::move(procedure)) {
  // With an error_code, a path that cannot be examined counts as no file instead of throwing a
  // filesystem error, and so gets the message below. A server address names no file and skips the
  // check.
  std::error_code ignored;
  if (!data::isServerAddress(database) && !std::filesystem::is_regular_file(database, ignored))
    throw std::runtime_error("No existe la base de datos " + database);
  data::open(database);
}

StatementSession::~StatementSession() { data::close(); }

StatementResult StatementSession::print(const StatementRequest& request) {
  StatementResult result;
  MessageCapture shown;
  try {
    loadStatementRecords(request.employee, request.loan, request.pageHeader);
  } catch (const RecordsFailure& e) {
    result.outcome = Outcome::DataFailure;
    result.message = e.what();
    return result;
  } catch (const std::exception& e) {
    // The outcome keeps its initial value: a loan not found or a key refused is not a database
    // failure, and the procedure has not been called.
    result.message = e.what();
    return result;
  }
  setStatementGlobals(request.company, request.user);
  // Reset before each call, or a procedure that sets no response would be read with the answer of
  // the previous one.
  payroll::GlobalResponse = 0;
  payroll::GlobalFigures = {};  // a module that tells nothing printed nothing
  procedure_();
  result.outcome = outcomeOfCall(payroll::GlobalResponse, payroll::GlobalFault);
  result.message = shown.finish();
  result.delivery = deliveryOfCall();
  return result;
}

}  // namespace app
