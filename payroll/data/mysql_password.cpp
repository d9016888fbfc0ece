// The password of a MySQL/MariaDB connection (see mysql_password.h).
#include "payroll/data/mysql_password.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <QDir>

namespace payroll::data::detail {
namespace {

// Written without brackets and compared ignoring case.
constexpr std::array<std::string_view, 3> kGroups = {"client", "client-mariadb", "lnstm"};

// The carriage return is trimmed too, since getline leaves it on lines that end in CR LF.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  // For "  ab " first is 2 and last is 3, giving the 2 characters from position 2.
  return s.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Must come first: the loop indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isReadGroup(std::string_view name) {
  for (std::string_view g : kGroups)
    if (equalIgnoringCase(name, g)) return true;
  return false;
}

char escaped(char c) {
  switch (c) {
    case 'b': return '\b';
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 's': return ' ';
    default: return c;  // "\\", "\'", "\"" and any other: the character
  }
}

// A value as the option files write it: quoted ('...' or "...") or not;
// backslash escapes in both; an unquoted value ends at a '#'.
std::string valueOf(std::string_view raw) {
  std::string value;
  if (!raw.empty() && (raw.front() == '\'' || raw.front() == '"')) {
    const char quote = raw.front();
    // Ends at the first matching quote not escaped, or at the end of the text when there is none;
    // what follows the quote is ignored, and a '#' inside is kept.
    for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
      // Advancing i past the escaped character is what keeps an escaped quote from ending the
      // loop.
      if (raw[i] == '\\' && i + 1 < raw.size()) value += escaped(raw[++i]);
      else value += raw[i];
    }
    return value;
  }
  // The cut comes before escapes are read, so a backslash does not protect a '#': ab\#c gives ab\,
  // its last backslash kept because nothing follows it.
  raw = trim(raw.substr(0, raw.find('#')));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) value += escaped(raw[++i]);
    else value += raw[i];
  }
  return value;
}

}  // namespace

std::optional<QString> passwordInOptionFile(std::string_view text) {
  std::optional<QString> password;
  // Settings before the first group header are ignored.
  bool inReadGroup = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string_view l = trim(line);
    if (l.empty() || l.front() == '#' || l.front() == ';' || l.front() == '!') continue;
    if (l.front() == '[') {
      const auto end = l.find(']');
      // For "[client]" the bracket is at 7, so 6 characters are taken. A header without its
      // closing bracket stops reading until the next header.
      inReadGroup = end != std::string_view::npos && isReadGroup(trim(l.substr(1, end - 1)));
      continue;
    }
    if (!inReadGroup) continue;
    const auto equals = l.find('=');
    // Without an equals sign the whole line is the key.
    const std::string_view key = trim(l.substr(0, equals));
    if (!equalIgnoringCase(key, "password")) continue;
    // "password" alone asks the client to prompt: nothing to take here.
    if (equals == std::string_view::npos) continue;
    password = QString::fromStdString(valueOf(trim(l.substr(equals + 1))));
  }
  return password;
}

std::optional<QString> mysqlPassword() {
  // Even an empty variable counts as set and keeps the file from being read.
  if (const char* fromEnvironment = std::getenv("MYSQL_PWD")) return QString::fromLocal8Bit(fromEnvironment);
  const std::string path = QDir::home().filePath(QStringLiteral(".my.cnf")).toStdString();
  struct stat st {};
  // stat follows symbolic links, so the target's type and mode decide.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWOTH)) return std::nullopt;
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves the text empty, which yields no password.
  return passwordInOptionFile(text.str());
}

}  // namespace payroll::data::detail
