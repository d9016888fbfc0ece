// The desk as the lnstm command opens it (see desk.h): the statement module
// loaded as `lnstm print` loads it, the run time's windows on, the window
// shown until the user closes it.
//
// Only the lnstm command links this file (the module loader is the
// command's); the tests drive DeskWindow with the procedure of their own.
#include "programs/desk/desk.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>
#include <iostream>
#include <memory>

#include "programs/desk/desk_help.h"
#include "programs/desk/desk_window.h"
#include "programs/call/module_loader.h"
#include "programs/settings/user_settings.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "runtime/windows/windows.h"

namespace app {
namespace {

// The database opened last, unless it is a SQLite file that is gone.
std::optional<std::string> lastDatabase() {
  const UserSettings settings = loadUserSettings();
  if (settings.recentDatabases.empty()) return std::nullopt;
  const std::string& last = settings.recentDatabases.front();
  std::error_code ignored;
  if (!payroll::data::isServerAddress(last) && !std::filesystem::exists(last, ignored)) return std::nullopt;
  return last;
}

}  // namespace

int runDesk(const std::optional<std::string>& database) {
  std::unique_ptr<StatementModule> module;
  try {
    module = std::make_unique<StatementModule>();
  } catch (const std::exception& e) {
    std::cerr << "lnstm: " << e.what() << "\n";
    QMessageBox box(QMessageBox::Critical, QStringLiteral("lnstm"), QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // the reason names a file
    box.setText(QStringLiteral("No se pudo cargar el módulo de estados de cuenta.\n\n%1")
                    .arg(QString::fromStdString(e.what())));
    box.exec();
    return 1;
  }
  rt::setInteractive(true);
  payroll::clearBatchDevice();
  QApplication::setWindowIcon(lnstmIcon());  // the module's windows too

  DeskWindow window([&module] { module->call(); });
  window.show();
  if (const std::optional<std::string> first = database ? database : lastDatabase())
    window.openDatabase(QString::fromStdString(*first));
  return QApplication::exec();
}

}  // namespace app
