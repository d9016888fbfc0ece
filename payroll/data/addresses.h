// The addresses open() takes and what each names.
//
// Owns the reading of a database address: which kind of database it names
// (a SQLite file, a PostgreSQL or MySQL/MariaDB server, an ODBC connection
// string), its parts, the refusal of any address that holds a password,
// and the form in which an address may be shown (never a password, never
// a user part that may hold one).
#pragma once

#include <string>
#include <vector>

#include <QString>

namespace payroll::data::detail {

enum class AddressKind { SQLiteFile, PostgreSQL, MySQL, Odbc };

AddressKind kindOf(const std::string& target);

struct PostgresAddress {
  QString user;
  QString host;  // a host name or a socket directory; empty: libpq's default
  int port = -1;
  QString database;
};

struct MysqlAddress {
  QString user;
  QString host;    // empty: the client library's default (the local socket)
  int port = -1;
  QString socket;  // the server's socket file; empty: none given
  QString database;
};

// One attribute of an ODBC connection string, its value without braces.
struct OdbcAttribute {
  QString key;
  QString value;
};

struct OdbcAddress {
  QString connectionString;  // as given after "odbc:"
  std::vector<OdbcAttribute> attributes;
};

// Each throws std::runtime_error ("Direccion de base de datos no valida:
// ...") when the address is malformed or holds a password; the message
// never holds the address itself.
PostgresAddress parsePostgres(const std::string& target);
MysqlAddress parseMysql(const std::string& target);
OdbcAddress parseOdbc(const std::string& target);

// The address as it may be shown.
std::string describe(const PostgresAddress& a);
std::string describe(const MysqlAddress& a);
std::string describe(const OdbcAddress& a);

}  // namespace payroll::data::detail
