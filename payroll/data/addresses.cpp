// Reading and showing database addresses (see addresses.h).
#include "payroll/data/addresses.h"

#include <stdexcept>

#include <QUrl>
#include <QUrlQuery>

namespace payroll::data::detail {
namespace {

// Does not return, so the parsers carry on after a failed check without an else. The text in why
// reaches the user: callers pass fixed wording and at most a parameter's name, not its value.
[[noreturn]] void refuse(const std::string& why) {
  throw std::runtime_error("Direccion de base de datos no valida: " + why);
}

// A ':' in the user-info, even percent-encoded into the user name, may be
// a password: none of it is shown.
void refusePasswordIn(const QUrl& url, const char* rule) {
  // The decoded user name is tested apart because "ana%3Aclave@host" has no plain ':' when encoded
  // and gives an empty password(), yet decodes to "ana:clave".
  if (url.userInfo(QUrl::FullyEncoded).contains(u':') || !url.password().isEmpty() ||
      url.userName(QUrl::FullyDecoded).contains(u':'))
    refuse(std::string("la direccion no debe llevar contrasena; ") + rule);
}

QUrl strictUrl(const std::string& target, const char* engine) {
  // StrictMode makes a malformed address invalid, where Qt's default tolerant mode would try to
  // repair it and go on with a guess.
  const QUrl url(QString::fromStdString(target), QUrl::StrictMode);
  if (!url.isValid()) refuse(std::string("la direccion ") + engine + " esta mal formada");
  return url;
}

QString databaseIn(const QUrl& url, const char* form) {
  QString database = url.path(QUrl::FullyDecoded);
  // Only the slash that opens the path is dropped, so "/nomina" gives "nomina". One that remains,
  // as in "/a/b" or from a decoded %2F, is refused below.
  if (database.startsWith(u'/')) database.remove(0, 1);
  if (database.isEmpty() || database.contains(u'/'))
    refuse(std::string("falta el nombre de la base de datos (") + form + ")");
  return database;
}

int portIn(const QUrl& url) {
  // -1 means that no port was written and is passed on as it is: portSuffix then shows nothing and
  // the connection code leaves the driver's own port.
  const int port = url.port(-1);
  if (port == 0) refuse("el puerto no es un numero valido");
  return port;
}

int portOf(const QString& text) {
  bool ok = false;
  // toInt clears ok for empty text, for non-digits and for a number too large for an int; the
  // range test then refuses 0, negatives and 65536 upwards.
  const int port = text.toInt(&ok);
  if (!ok || port <= 0 || port > 65535) refuse("el puerto no es un numero valido");
  return port;
}

constexpr const char* kPostgresPasswordRule = "use PGPASSWORD o ~/.pgpass";
constexpr const char* kMysqlPasswordRule = "use MYSQL_PWD o ~/.my.cnf";
constexpr const char* kOdbcPasswordRule = "la da la configuracion del DSN o el inicio de sesion del controlador";

std::string portSuffix(int port) { return port > 0 ? ":" + std::to_string(port) : std::string(); }

// The attributes of an ODBC connection string: KEY=value pairs separated
// by ';', a value in braces may hold ';' and '}}' stands for '}'.
std::vector<OdbcAttribute> odbcAttributes(const QString& text) {
  std::vector<OdbcAttribute> attributes;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    // Separators are skipped one by one, so empty entries and a closing ';' do no harm: "DSN=a;;"
    // yields one attribute.
    if (text[i] == u';' || text[i].isSpace()) {
      ++i;
      continue;
    }
    const qsizetype equals = text.indexOf(u'=', i);
    if (equals < 0) refuse("la cadena ODBC tiene un atributo sin '=' (CLAVE=valor;...)");
    OdbcAttribute a;
    a.key = text.mid(i, equals - i).trimmed();
    // The search for '=' does not stop at ';', so in "foo;DSN=x" the key comes out as "foo;DSN".
    // The ';' inside it reveals an entry that had no '='.
    if (a.key.isEmpty() || a.key.contains(u';')) refuse("la cadena ODBC tiene un atributo sin nombre");
    i = equals + 1;
    while (i < n && text[i] == u' ') ++i;
    if (i < n && text[i] == u'{') {
      ++i;
      for (;;) {
        if (i >= n) refuse("la cadena ODBC tiene una llave '{' sin cerrar");
        if (text[i] == u'}') {
          // The doubled brace must be tested before a single one is taken as the end: "{a}};b}"
          // reads as "a};b", its ';' kept as part of the value.
          if (i + 1 < n && text[i + 1] == u'}') {
            a.value += u'}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        a.value += text[i++];
      }
      while (i < n && text[i] == u' ') ++i;
      // After the closing brace only spaces may come before ';' or the end. The ';' itself is left
      // for the outer loop to skip.
      if (i < n && text[i] != u';') refuse("la cadena ODBC tiene texto tras una llave '}'");
    } else {
      // An unbraced value runs to the next ';' or to the end of the text, and a further '='
      // belongs to it: "Opt=a=b" gives the value "a=b".
      const qsizetype end = text.indexOf(u';', i);
      a.value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
      i = end < 0 ? n : end;
    }
    attributes.push_back(std::move(a));
  }
  return attributes;
}

bool isKey(const OdbcAttribute& a, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (a.key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// The prefixes are compared exactly, case included, and whatever matches none is taken as a SQLite
// path.
AddressKind kindOf(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) return AddressKind::PostgreSQL;
  if (target.starts_with("mysql://")) return AddressKind::MySQL;
  if (target.starts_with("odbc:")) return AddressKind::Odbc;
  return AddressKind::SQLiteFile;
}

// postgresql://user@host:port/dbname, or with ?host=/socket/dir&port=N.
// A password is never taken from the address: libpq finds it in
// PGPASSWORD or ~/.pgpass.
PostgresAddress parsePostgres(const std::string& target) {
  const QUrl url = strictUrl(target, "PostgreSQL");
  refusePasswordIn(url, kPostgresPasswordRule);
  PostgresAddress a;
  a.user = url.userName(QUrl::FullyDecoded);
  a.host = url.host(QUrl::FullyDecoded);
  a.port = portIn(url);
  a.database = databaseIn(url, "postgresql://usuario@servidor:puerto/base");
  // The query is read after the URL's own parts, so its host and port replace those, and the last
  // of a repeated parameter wins. An unknown name is refused rather than ignored.
  for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (name == u"host")
      a.host = value;
    else if (name == u"port")
      a.port = portOf(value);
    else if (name == u"password")
      refuse(std::string("la direccion no debe llevar contrasena; ") + kPostgresPasswordRule);
    else
      refuse("parametro no admitido: " + name.toStdString());
  }
  return a;
}

// mysql://user@host:port/dbname, or mysql://user@/dbname?socket=/path.
MysqlAddress parseMysql(const std::string& target) {
  const QUrl url = strictUrl(target, "MySQL");
  refusePasswordIn(url, kMysqlPasswordRule);
  MysqlAddress a;
  a.user = url.userName(QUrl::FullyDecoded);
  a.host = url.host(QUrl::FullyDecoded);
  a.port = portIn(url);
  a.database = databaseIn(url, "mysql://usuario@servidor:puerto/base");
  for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (name == u"socket") {
      // An empty socket in MysqlAddress means none was given, so "?socket=" would otherwise be
      // dropped without a word when connecting.
      if (value.isEmpty()) refuse("falta la ruta del socket (?socket=/ruta)");
      a.socket = value;
    } else if (name == u"port") {
      a.port = portOf(value);
    } else if (name == u"password") {
      refuse(std::string("la direccion no debe llevar contrasena; ") + kMysqlPasswordRule);
    } else {
      refuse("parametro no admitido: " + name.toStdString());
    }
  }
  return a;
}

// odbc:DSN=name or odbc:Driver={...};Server=...;Database=...
OdbcAddress parseOdbc(const std::string& target) {
  OdbcAddress a;
  a.connectionString = QString::fromStdString(target.substr(std::string("odbc:").size())).trimmed();
  a.attributes = odbcAttributes(a.connectionString);
  bool names = false;
  // The loop does not stop at the first naming attribute, since a password may follow it, as in
  // "DSN=a;PWD=b". An empty name does not count: "DSN=;Server=h" is refused.
  for (const OdbcAttribute& attribute : a.attributes) {
    if (isKey(attribute, {"PWD", "PASSWORD"}))
      refuse(std::string("la cadena ODBC no debe llevar contrasena; ") + kOdbcPasswordRule);
    if (isKey(attribute, {"DSN", "FILEDSN", "DRIVER"}) && !attribute.value.isEmpty()) names = true;
  }
  if (!names) refuse("la cadena ODBC debe nombrar un DSN (odbc:DSN=nombre) o un controlador (odbc:Driver={...};...)");
  return a;
}

// The user is shown as held, which relies on parsePostgres having refused one with a ':'. A socket
// directory appears in the host's place, so the result is for messages, not for parsing again.
std::string describe(const PostgresAddress& a) {
  return "postgresql://" + a.user.toStdString() + "@" + a.host.toStdString() + portSuffix(a.port) + "/" +
         a.database.toStdString();
}

std::string describe(const MysqlAddress& a) {
  std::string s = "mysql://" + a.user.toStdString() + "@" + a.host.toStdString() + portSuffix(a.port) + "/" +
                  a.database.toStdString();
  if (!a.socket.isEmpty()) s += "?socket=" + a.socket.toStdString();
  return s;
}

// The attributes that say which database is meant; the others (options of
// the driver) are left out.
std::string describe(const OdbcAddress& a) {
  std::string s;
  for (const OdbcAttribute& attribute : a.attributes) {
    // This is a list of what may be shown, so an attribute unknown here stays hidden:
    // "Driver={X};UID=ana" is shown as "odbc:Driver=X", without the braces that parsing removed.
    if (!isKey(attribute, {"DSN", "FILEDSN", "DRIVER", "SERVER", "SERVERNAME", "HOST", "PORT", "DATABASE"}))
      continue;
    if (!s.empty()) s += ";";
    s += attribute.key.toStdString() + "=" + attribute.value.toStdString();
  }
  return "odbc:" + s;
}

}  // namespace payroll::data::detail
