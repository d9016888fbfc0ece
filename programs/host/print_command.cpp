// The host's commands: the database set-up, and the printing of a loan's
// statement through the module with the options completed from the
// remembered settings.
#include "programs/host/print_command.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "payroll/data/demo.h"
#include "programs/call/statement_call.h"
#include "programs/call/module_loader.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"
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
  if (const payroll::DeviceOutcome seeded = payroll::applyDeviceChoice(*device); seeded.refused())
    std::cerr << "lnstm: Dispositivo de salida: " << seeded.message << "\n";
}

bool previewPrints(const PrintOptions& o) {
  return o.previewPrints.value_or(!o.device || previewPrintsFor(o.device->destination));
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
  rt::setPreviewAnswer(previewPrints(o));
}

// "Disco" and "Impresora" produce nothing when the preview is left: a run
// that asked for that exits as produced, and says what it did not do.
bool leftWithoutOutput(const PrintOptions& o) {
  return o.batch && o.device && !previewPrints(o) && previewPrintsFor(o.device->destination);
}

bool writesFiles(std::string_view destination) {
  using payroll::Destination;
  switch (payroll::destinationOf(destination)) {
    case Destination::Printer: return false;
    case Destination::Disk:
    case Destination::MetaFile: return true;
  }
  return false;
}

}  // namespace

void requireDatabase(const std::string& db) {
  if (!data::isServerAddress(db) && !std::filesystem::exists(db))
    throw std::runtime_error("no existe la base de datos " + db);
}

PrintOptions withRememberedSettings(PrintOptions o, const app::UserSettings& s, std::string* note) {
  const auto fallBack = [](std::optional<std::string>& option, const std::string& remembered) {
    if (!option && !remembered.empty()) option = remembered;
  };
  fallBack(o.company, s.company);
  fallBack(o.user, s.user);
  fallBack(o.mam, s.pageHeader);
  if (o.device) {
    payroll::DeviceChoice& d = *o.device;
    if (d.printer.empty()) d.printer = s.printer;
    // Without a remembered folder the device settings make the loan's
    // own base in ~/lnstm (payroll::loanOutputBase) and make the folder.
    if (d.outputBase.empty() && !s.outputFolder.empty()) {
      // Named after the loan, as print-all names it: the next loan's
      // statement goes beside this one's, never over it.
      payroll::LoanOutputBase base =
          payroll::loanOutputBase(d.destination, s.outputFolder, payroll::loanFileName(o.employee, o.loan));
      d.outputBase = std::move(base.base);
      // A printer writes no file: nothing to tell about its name.
      if (note && writesFiles(d.destination)) *note = std::move(base.note);
    }
  }
  return o;
}

int printStatement(const PrintOptions& given) {
  std::string note;
  const PrintOptions o = withRememberedSettings(given, app::loadUserSettings(), &note);
  if (!note.empty()) std::cerr << "lnstm: " << note << "\n";
  app::StatementModule module;  // before the database: a missing module is the first thing to know
  requireDatabase(o.db);
  data::open(o.db);
  app::loadStatementRecords(o.employee, o.loan, o.mam);
  app::setStatementGlobals(o.company.value_or(""), o.user.value_or(app::loginName()));
  configureWindows(o);

  const rt::ThreadLinePrefix named("lnstm: ");
  // A statement made after a refused SQL statement that the user (or
  // --on-sql-error continue) went on from stands on part of its data: it is
  // printed or written as it came, but it is no statement produced, and
  // print-all fails the same loan on the database alike.
  const int status = app::exitStatusOf(app::callModule([&module] { module.call(); }));
  data::close();
  if (payroll::GlobalResponse == 1 && leftWithoutOutput(o))
    std::cerr << "lnstm: se dejó la vista previa sin imprimir (--preview leave): "
              << (payroll::destinationOf(o.device->destination) == payroll::Destination::Disk
                      ? "no se escribió el archivo PDF"
                      : "no se imprimió nada")
              << "\n";
  return status;
}

}  // namespace host
