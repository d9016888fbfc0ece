// The host's commands: the database set-up, and the printing of a loan's
// statement through the module with the options completed from the
// remembered settings.
#include "application/host/print_command.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "application/data/demo.h"
#include "application/desk/statement_call.h"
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

// On a desktop the dialog opens with the settings of the last choice; the
// options and the remembered settings are made that choice. One the
// settings cannot hold is said and left out: the dialog shows its own.
void seedDeviceDialog(const std::optional<payroll::DeviceChoice>& device) {
  if (!device) return;
  if (const auto problem = payroll::deviceChoiceError(*device)) {
    std::cerr << "Dispositivo de salida: " << *problem << "\n";
    return;
  }
  payroll::applyDeviceChoice(*device);
}

void configureWindows(const PrintOptions& o) {
  rt::setInteractive(!o.batch);
  if (!o.batch) {
    payroll::clearBatchDevice();
    seedDeviceDialog(o.device);
    return;
  }
  payroll::setBatchDevice(o.device);
  rt::setStopAnswer(o.onSqlError);
  rt::setPreviewAnswer(o.previewPrints);
}

// A statement made after a refused SQL statement that the user (or
// --on-sql-error continue) went on from stands on part of its data: it is
// printed or written as it came, but it is no statement produced, and
// print-all fails the same loan on the database alike.
int exitStatusOf(std::uint8_t response, payroll::CallFault fault, bool wentOnAfterStop) {
  using payroll::CallFault;
  if (wentOnAfterStop && (response == 1 || response == 2)) return kExitDataFailure;
  if (response == 1) return fault == CallFault::Output ? kExitOutputFailed : kExitProduced;
  if (response == 2) return fault == CallFault::Data ? kExitDataFailure : kExitEndedEarly;
  return kExitFailure;
}

}  // namespace

void requireDatabase(const std::string& db) {
  if (!data::isServerAddress(db) && !std::filesystem::exists(db))
    throw std::runtime_error("no existe la base de datos " + db);
}

PrintOptions withRememberedSettings(PrintOptions o, const app::UserSettings& s) {
  const auto fallBack = [](std::optional<std::string>& option, const std::string& remembered) {
    if (!option && !remembered.empty()) option = remembered;
  };
  fallBack(o.company, s.company);
  fallBack(o.user, s.user);
  fallBack(o.mam, s.pageHeader);
  if (o.device) {
    payroll::DeviceChoice& d = *o.device;
    if (d.printer.empty()) d.printer = s.printer;
    if (d.outputBase.empty() && !s.outputFolder.empty())
      d.outputBase = payroll::defaultOutputBase(d.destination, s.outputFolder);
  }
  return o;
}

int printStatement(const PrintOptions& given) {
  const PrintOptions o = withRememberedSettings(given, app::loadUserSettings());
  StatementModule module;  // before the database: a missing module is the first thing to know
  requireDatabase(o.db);
  data::open(o.db);
  app::loadStatementRecords(o.employee, o.loan, o.mam);
  app::setStatementGlobals(o.company.value_or(""), o.user.value_or(app::loginName()));
  configureWindows(o);

  const rt::ThreadStopCount stops;
  module.call();
  const int status = exitStatusOf(payroll::GlobalResponse, payroll::GlobalFault, stops.goneOn() > 0);
  data::close();
  return status;
}

}  // namespace host
