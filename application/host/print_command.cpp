#include "application/host/print_command.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "application/data/demo.h"
#include "application/host/module_loader.h"
#include "payroll_data/libraries/data_library.h"
#include "payroll_data/libraries/print_setup.h"
#include "payroll_data/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"

namespace host {

namespace data = payroll::data;

void initDatabase(const std::string& db, bool withDemo) {
  data::open(db);
  data::createSchema();
  if (withDemo) payroll::demo::createDemo();
  data::close();
}

namespace {

void loadLoan(const PrintOptions& o) {
  data::clear(data::File::MSP);
  payroll::MSP.EMPLEADO = rt::fromUtf8(o.employee);
  payroll::MSP.N_PRESTAMO = rt::fromUtf8(o.loan);
  data::fetch(data::Key::MSPLLAVE);
  if (!data::errorText().empty())
    throw std::runtime_error("no loan " + o.loan + " of employee " + o.employee + " in the database");
}

// The page-header record: the one named, else the first there is; a
// database without one prints the header's description blank.
void loadPageHeaderRecord(const PrintOptions& o) {
  data::clear(data::File::MAM);
  if (o.mam) {
    payroll::MAM.CODE = rt::fromUtf8(*o.mam);
    data::fetch(data::Key::MAMLLAVE);
    if (!data::errorText().empty()) throw std::runtime_error("no MAM record " + *o.mam + " in the database");
    return;
  }
  data::setSql(data::File::MAM, "SELECT * FROM MAM ORDER BY CODE");
  if (data::errorText().empty() && data::next(data::File::MAM) == 0) return;
  data::clear(data::File::MAM);
}

std::string defaultUser() {
  const char* user = std::getenv("USER");
  return user ? user : "";
}

void configureWindows(const PrintOptions& o) {
  rt::setInteractive(!o.batch);
  if (!o.batch) {
    payroll::clearBatchDevice();
    return;
  }
  payroll::setBatchDevice(o.device);
  rt::setStopAnswer(o.onSqlError);
  rt::setPreviewAnswer(o.previewPrints);
}

int exitStatusOf(std::uint8_t response, payroll::CallFault fault) {
  using payroll::CallFault;
  if (response == 1) return fault == CallFault::Output ? kExitOutputFailed : kExitProduced;
  if (response == 2) return fault == CallFault::Data ? kExitDataFailure : kExitEndedEarly;
  return kExitFailure;
}

// A SQLite file is created when it is opened; printing must not make an
// empty database out of a mistyped path.
void requireDatabase(const std::string& db) {
  if (!data::isServerAddress(db) && !std::filesystem::exists(db))
    throw std::runtime_error("no such database: " + db);
}

}  // namespace

int printStatement(const PrintOptions& o) {
  StatementModule module;  // before the database: a missing module is the first thing to know
  requireDatabase(o.db);
  data::open(o.db);
  loadLoan(o);
  loadPageHeaderRecord(o);
  {
    const auto lock = payroll::lockGlobals();
    payroll::GLO.EMPRESA = rt::fromUtf8(o.company.value_or(""));
    payroll::GLO.USUARIO = rt::fromUtf8(o.user.value_or(defaultUser()));
  }
  configureWindows(o);

  module.call();
  const int status = exitStatusOf(payroll::GlobalResponse, payroll::GlobalFault);
  data::close();
  return status;
}

}  // namespace host
