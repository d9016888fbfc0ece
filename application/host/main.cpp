// lnstm: the host that loads the statement module and calls it as the
// payroll application does, plus the database set-up commands.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "application/host/module_loader.h"
#include "application/host/options.h"
#include "application/host/print_command.h"

namespace {

bool hasDesktop() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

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

int runCommand(const host::Command& cmd) {
  switch (cmd.kind) {
    case host::Command::Kind::Help:
      std::cout << host::usageText();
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
  }
  return host::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::Command cmd;
  try {
    cmd = host::parseCommandLine(args);
  } catch (const host::UsageError& e) {
    std::cerr << "lnstm: " << e.what() << "\nTry 'lnstm --help'.\n";
    return host::kExitUsage;
  }

  const bool windows = cmd.kind == host::Command::Kind::Print && !cmd.print.batch;
  if (windows && !hasDesktop()) {
    std::cerr << "lnstm: no desktop display to show the dialogs on; use --batch\n";
    return host::kExitFailure;
  }
  // Without windows the fonts and page images still need Qt's GUI side.
  if (!windows && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  ensureRuntimeDir();
  QApplication app(argc, argv);
  QApplication::setApplicationName("lnstm");
  QApplication::setOrganizationName("lnstm");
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
