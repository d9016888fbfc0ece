// lnstm: the host that loads the statement module and calls it as the
// payroll application does, the loan desk, and the database set-up
// commands.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "programs/desk/desk.h"
#include "programs/host/language.h"
#include "programs/call/module_loader.h"
#include "programs/host/options.h"
#include "programs/host/print_all_command.h"
#include "programs/host/print_command.h"
#include "runtime/dates/day_number.h"

namespace {

// A desktop session a person sits at: what opens the desk without a word.
bool onDesktop() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Somewhere to show windows: a desktop, or a platform named on purpose
// (offscreen for the tests).
bool hasDisplay() { return onDesktop() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"); }

// Batch runs from cron or CI have no session folder; Qt would warn on
// standard error, which scripts read for the statement's own messages.
void ensureRuntimeDir() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return;
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
}

bool opensWindows(const host::Command& cmd) {
  return cmd.kind == host::Command::Kind::Desk ||
         (cmd.kind == host::Command::Kind::Print && !cmd.print.batch);
}

int runCommand(const host::Command& cmd) {
  switch (cmd.kind) {
    case host::Command::Kind::Help:
      std::cout << host::helpText(cmd.topic);
      return host::kExitProduced;
    case host::Command::Kind::Version:
      std::cout << "lnstm " << LNSTM_VERSION << "\n";
      return host::kExitProduced;
    case host::Command::Kind::InitDb:
      host::initDatabase(cmd.db, /*withDemo=*/false);
      return host::kExitProduced;
    case host::Command::Kind::InitDemo:
      host::initDatabase(cmd.db, /*withDemo=*/true);
      return host::kExitProduced;
    case host::Command::Kind::Print:
      return host::printStatement(cmd.print);
    case host::Command::Kind::PrintAll:
      return host::printAll(cmd.printAll);
    case host::Command::Kind::Desk:
      return app::runDesk(cmd.db.empty() ? std::nullopt : std::optional<std::string>(cmd.db));
  }
  return host::kExitFailure;
}

int usageError(const std::string& reason) {
  std::cerr << "lnstm: " << reason << "\nPruebe 'lnstm --help'.\n";
  return host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::Command cmd;
  if (args.empty() && onDesktop()) {
    cmd.kind = host::Command::Kind::Desk;
  } else if (args.empty()) {
    std::cerr << "lnstm: falta la orden\n\n" << host::usageText();
    return host::kExitUsage;
  } else {
    try {
      cmd = host::parseCommandLine(args);
    } catch (const host::UsageError& e) {
      return usageError(e.what());
    }
  }

  // The help and the version are texts of the command line alone: no
  // application object, whose platform and fonts would cost more than
  // printing them.
  if (cmd.kind == host::Command::Kind::Help || cmd.kind == host::Command::Kind::Version) return runCommand(cmd);

  // A clock fixed for reproducible output must be one, or the run would
  // quietly print the real date.
  if (const auto badClock = rt::fixedClockError(); badClock) {
    std::cerr << "lnstm: " << *badClock << "\n";
    return host::kExitFailure;
  }

  const bool windows = opensWindows(cmd);
  if (windows && !hasDisplay()) {
    std::cerr << (cmd.kind == host::Command::Kind::Desk
                      ? "lnstm: no hay pantalla donde abrir el escritorio de préstamos\n"
                      : "lnstm: no hay pantalla donde mostrar las ventanas; use --batch\n");
    return host::kExitFailure;
  }
  // Without windows the fonts and page images still need Qt's GUI side.
  if (!windows && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  ensureRuntimeDir();
  // The database set-up commands use Qt's SQL side alone: without the
  // window system's platform, whose fonts would be loaded (and taken down
  // again) for nothing.
  const bool setsUpOnly = cmd.kind == host::Command::Kind::InitDb || cmd.kind == host::Command::Kind::InitDemo;
  const std::unique_ptr<QCoreApplication> application =
      setsUpOnly ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
  QCoreApplication& app = *application;
  if (!host::useUtf8Characters())
    std::cerr << "lnstm: no se pudo usar el juego de caracteres UTF-8 (C.UTF-8); "
                 "los textos con acentos pueden no llegar enteros a la base de datos\n";
  QCoreApplication::setApplicationName("lnstm");
  QCoreApplication::setOrganizationName("lnstm");
  if (!host::useSpanish(app) && windows)
    std::cerr << "lnstm: no están instaladas las traducciones de Qt (qtbase_es.qm); "
                 "los diálogos de Qt se verán en inglés\n";
  try {
    return runCommand(cmd);
  } catch (const host::DataFailure& e) {
    std::cerr << "lnstm: " << e.what() << "\n";
    return host::kExitDataFailure;
  } catch (const std::exception& e) {
    std::cerr << "lnstm: " << e.what() << "\n";
    return host::kExitFailure;
  }
}
