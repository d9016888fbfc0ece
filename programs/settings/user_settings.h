// The user's remembered settings: company and user names, the page-header
// record, the default output folder, the default printer, the databases
// opened last and the desk window's layout.
//
// Kept with QSettings in the usual per-user configuration file
// ($XDG_CONFIG_HOME/lnstm/lnstm.ini, ~/.config/lnstm/lnstm.ini by
// default). The desk edits them; `lnstm print` falls back on them for the
// options its command line leaves out.
#pragma once

#include <QByteArray>

#include <string>
#include <vector>

namespace app {

struct UserSettings {
  std::string company;       // GLO.EMPRESA
  std::string user;          // GLO.USUARIO; empty: the login name
  std::string pageHeader;    // MAM code; empty: the first record
  std::string outputFolder;  // default folder of "Disco" and "MetaFile"; empty: ~/lnstm
  std::string printer;       // default CUPS queue; empty: the system default
  std::vector<std::string> recentDatabases;  // most recent first
  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

inline constexpr std::size_t kRecentDatabases = 8;

UserSettings loadUserSettings();
// False when the settings file could not be written.
bool saveUserSettings(const UserSettings& settings);
// Where they are kept.
std::string userSettingsFile();

// The login name ($USER): the user a statement names when none is set.
std::string loginName();

// Puts the database first in the recent list (once), keeping at most
// kRecentDatabases, and saves the list. A SQLite file is kept by its
// absolute path, so that the entry opens the same file from any folder; a
// server's address as it is.
void rememberDatabase(const std::string& target);

// The desk's window as the user left it, in the same file (group
// "escritorio"): QWidget::saveGeometry, QMainWindow::saveState, and the
// saveState of the splitter between the lists and of each list's header
// (its column widths and sorting). Empty: nothing saved.
struct DeskLayout {
  QByteArray geometry;
  QByteArray windowState;
  QByteArray splitter;
  QByteArray employeeColumns;
  QByteArray loanColumns;
};
DeskLayout loadDeskLayout();
// False when the settings file could not be written.
bool saveDeskLayout(const DeskLayout& layout);

}  // namespace app
