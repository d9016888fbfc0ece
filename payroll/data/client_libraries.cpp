// The few calls the data library makes on a database client beside Qt's
// drivers (libpq's transaction state in snapshot.cpp and the rows of its
// results in record_io.cpp, MariaDB Connector/C's rows of a result and its
// session options, the ODBC driver manager's in odbc_driver.cpp), reached through the client that Qt's
// driver plugin loaded, instead of linking the clients into libpayroll.
//
// Linked directly, every client (and what it needs: ssl, crypto, ldap,
// sasl, kerberos) was mapped and relocated at every start of the program,
// for a SQLite statement and for `lnstm --help` too. Qt's SQL plugins
// load their engine's client only when that engine is used; these
// definitions take the same line: each is the client's own function, by
// its own declaration in the client's header (so the compiler checks the
// signature), found in the client at its first call. They are hidden
// (the pragma below): the calls of this library bind to them, and nothing
// else in the process, Qt's plugins least of all, can reach them instead
// of the client's own.
//
// A function of a client called anywhere in libpayroll needs its
// definition here: the library is linked with --no-undefined, so a
// missing one is a link error, not a failure at run time.
#include <dlfcn.h>

#include <stdexcept>
#include <string>

#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#include <mysql.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

namespace {

// A client by the versioned name its Qt plugin was linked against: while
// one of that engine's connections is open the plugin holds it loaded,
// and this only finds it again. It stays loaded for the life of the
// process, as the plugin does.
void* loadClient(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

template <class Function>
Function* symbolOf(void* client, const char* name) {
  return client ? reinterpret_cast<Function*>(dlsym(client, name)) : nullptr;
}

// A function of a client the library cannot do without: missing it (or
// the client) means Qt's plugin was built against another one, said
// plainly rather than taken for the driver's answer.
template <class Function>
Function& requiredFunction(void* client, const char* clientName, const char* name) {
  Function* f = symbolOf<Function>(client, name);
  if (!f)
    throw std::runtime_error(std::string("no se pudo usar ") + clientName + ": " +
                             (client ? "no tiene la funcion " + std::string(name) : "no esta instalado"));
  return *f;
}

// The ODBC driver manager: asked only of a connection Qt's QODBC driver
// opened through it.
template <class Function>
Function& odbcFunction(const char* name) {
  static void* const client = loadClient("libodbc.so.2");
  return requiredFunction<Function>(client, "el administrador de controladores ODBC (libodbc.so.2)", name);
}

// libpq, found again as Qt's QPSQL driver loaded it.
void* postgresClient() {
  static void* const client = loadClient("libpq.so.5");
  return client;
}

// A libpq function the data library calls only once PQlibVersion has
// found the client (see postgresResult in data_library.cpp).
template <class Function>
Function& postgresFunction(const char* name) {
  return requiredFunction<Function>(postgresClient(), "el cliente de PostgreSQL (libpq.so.5)", name);
}

// MariaDB Connector/C, found again as Qt's QMYSQL driver loaded it; asked
// only of a connection and a result that driver made.
template <class Function>
Function& mariadbFunction(const char* name) {
  static void* const client = loadClient("libmariadb.so.3");
  return requiredFunction<Function>(client, "el cliente de MariaDB (libmariadb.so.3)", name);
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT length,
                              SQLSMALLINT* written) {
  static auto& f = odbcFunction<decltype(SQLGetInfoW)>("SQLGetInfoW");
  return f(hdbc, info, value, length, written);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                     SQLINTEGER* written) {
  static auto& f = odbcFunction<decltype(SQLGetConnectAttrW)>("SQLGetConnectAttrW");
  return f(hdbc, attribute, value, length, written);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN length,
                             SQLLEN* indicator) {
  static auto& f = odbcFunction<decltype(SQLGetData)>("SQLGetData");
  return f(hstmt, column, type, value, length, indicator);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* text, SQLSMALLINT length, SQLSMALLINT* written) {
  static auto& f = odbcFunction<decltype(SQLGetDiagRecW)>("SQLGetDiagRecW");
  return f(type, handle, record, state, native, text, length, written);
}

// libpq: asked only of the PGconn Qt's QPSQL driver holds. Unknown when
// the client cannot be reached, as libpq itself answers of a connection it
// cannot tell: the snapshot then takes a transaction to be open and leaves
// the reads as they are.
PGTransactionStatusType PQtransactionStatus(const PGconn* connection) {
  static auto* const f = symbolOf<decltype(PQtransactionStatus)>(postgresClient(), "PQtransactionStatus");
  return f ? f(connection) : PQTRANS_UNKNOWN;
}

// 0 when the client cannot be reached: the rows are then read through Qt's
// driver alone.
int PQlibVersion(void) {
  static auto* const f = symbolOf<decltype(PQlibVersion)>(postgresClient(), "PQlibVersion");
  return f ? f() : 0;
}

// The rows of a result Qt's driver holds (see record_io.cpp).
char* PQgetvalue(const PGresult* result, int row, int column) {
  static auto& f = postgresFunction<decltype(PQgetvalue)>("PQgetvalue");
  return f(result, row, column);
}

int PQgetlength(const PGresult* result, int row, int column) {
  static auto& f = postgresFunction<decltype(PQgetlength)>("PQgetlength");
  return f(result, row, column);
}

int PQgetisnull(const PGresult* result, int row, int column) {
  static auto& f = postgresFunction<decltype(PQgetisnull)>("PQgetisnull");
  return f(result, row, column);
}

Oid PQftype(const PGresult* result, int column) {
  static auto& f = postgresFunction<decltype(PQftype)>("PQftype");
  return f(result, column);
}

// MariaDB: the rows of a result Qt's driver stored whole (record_io.cpp),
// and a session option of its connection (dialect.cpp).
MYSQL_ROW STDCALL mysql_fetch_row(MYSQL_RES* result) {
  static auto& f = mariadbFunction<decltype(mysql_fetch_row)>("mysql_fetch_row");
  return f(result);
}

unsigned long* STDCALL mysql_fetch_lengths(MYSQL_RES* result) {
  static auto& f = mariadbFunction<decltype(mysql_fetch_lengths)>("mysql_fetch_lengths");
  return f(result);
}

int STDCALL mysql_set_server_option(MYSQL* mysql, enum enum_mysql_set_option option) {
  static auto& f = mariadbFunction<decltype(mysql_set_server_option)>("mysql_set_server_option");
  return f(mysql, option);
}

const char* STDCALL mysql_error(MYSQL* mysql) {
  static auto& f = mariadbFunction<decltype(mysql_error)>("mysql_error");
  return f(mysql);
}

}  // extern "C"
