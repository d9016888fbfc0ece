// The user's remembered settings through QSettings (see user_settings.h).
#include "programs/settings/user_settings.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QSettings>
#include <QStringList>

#include "payroll/data/data_library.h"

namespace app {
namespace {

// The organisation and application names give the file its place:
// lnstm/lnstm.ini in the user's configuration folder.
QSettings store() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "lnstm", "lnstm"); }

// A missing key reads as an empty string, so a first run without a settings file yields empty
// fields, not an error.
std::string text(const QSettings& s, const char* key) { return s.value(key).toString().toStdString(); }

}  // namespace

UserSettings loadUserSettings() {
  const QSettings s = store();
  UserSettings u;
  u.company = text(s, "statement/company");
  u.user = text(s, "statement/user");
  u.pageHeader = text(s, "statement/pageHeader");
  u.outputFolder = text(s, "output/folder");
  u.printer = text(s, "output/printer");
  for (const QString& db : s.value("databases/recent").toStringList()) u.recentDatabases.push_back(db.toStdString());
  // The file may hold more entries than the limit; those at the end, the oldest, are dropped.
  if (u.recentDatabases.size() > kRecentDatabases) u.recentDatabases.resize(kRecentDatabases);
  return u;
}

bool saveUserSettings(const UserSettings& u) {
  QSettings s = store();
  s.setValue("statement/company", QString::fromStdString(u.company));
  s.setValue("statement/user", QString::fromStdString(u.user));
  s.setValue("statement/pageHeader", QString::fromStdString(u.pageHeader));
  s.setValue("output/folder", QString::fromStdString(u.outputFolder));
  s.setValue("output/printer", QString::fromStdString(u.printer));
  QStringList recent;
  for (const std::string& db : u.recentDatabases) recent << QString::fromStdString(db);
  s.setValue("databases/recent", recent);
  // Values set above may still be only in memory. sync() writes them out, so a failed write shows
  // in status() only after it.
  s.sync();
  return s.status() == QSettings::NoError;
}

std::string userSettingsFile() { return store().fileName().toStdString(); }

std::string loginName() {
  const char* user = std::getenv("USER");
  return user ? user : "";
}

namespace {

// The path is made absolute against the current folder and tidied as text, whether or not the file
// exists: from /data/jobs, "../db/a.sqlite" becomes /data/db/a.sqlite. This uniform spelling is
// what lets rememberDatabase() recognise a repeated entry.
std::string kept(const std::string& target) {
  if (payroll::data::isServerAddress(target)) return target;
  return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(target))).toStdString();
}

}  // namespace

void rememberDatabase(const std::string& target) {
  UserSettings u = loadUserSettings();
  const std::string entry = kept(target);
  // Erasing before inserting keeps the entry single and moves it to the front: A, B, C with C
  // opened again becomes C, A, B. With eight others already listed, a new one makes nine and the
  // last is cut.
  std::erase(u.recentDatabases, entry);
  u.recentDatabases.insert(u.recentDatabases.begin(), entry);
  if (u.recentDatabases.size() > kRecentDatabases) u.recentDatabases.resize(kRecentDatabases);
  saveUserSettings(u);
}

}  // namespace app

namespace app {

DeskLayout loadDeskLayout() {
  QSettings s = store();
  s.beginGroup(QStringLiteral("escritorio"));
  // The initialiser is positional, so these values must keep the order of DeskLayout's fields. A
  // missing key gives an empty array.
  return {s.value("geometria").toByteArray(), s.value("estado").toByteArray(), s.value("divisor").toByteArray(),
          s.value("columnas_empleados").toByteArray(), s.value("columnas_prestamos").toByteArray()};
}

bool saveDeskLayout(const DeskLayout& layout) {
  QSettings s = store();
  // The group and key names must match those loadDeskLayout() reads. The group keeps them apart
  // from the statement, output and databases keys in the same file.
  s.beginGroup(QStringLiteral("escritorio"));
  s.setValue("geometria", layout.geometry);
  s.setValue("estado", layout.windowState);
  s.setValue("divisor", layout.splitter);
  s.setValue("columnas_empleados", layout.employeeColumns);
  s.setValue("columnas_prestamos", layout.loanColumns);
  s.endGroup();
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace app
