// The user's remembered settings: company and user names, the page-header
// record, the default output folder, the default printer and the databases
// opened last.
//
// Kept with QSettings in the usual per-user configuration file
// ($XDG_CONFIG_HOME/lnstm/lnstm.ini, ~/.config/lnstm/lnstm.ini by
// default). The desk edits them; `lnstm print` falls back on them for the
// options its command line leaves out.
#pragma once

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
// kRecentDatabases, and saves the list.
void rememberDatabase(const std::string& target);

}  // namespace app
