// The application's data library, as the statement uses it.
//
// Works on the calling thread's record buffers and on that thread's
// connection to the payroll database (one connection per thread, opened by
// the host with open()). Every call that reaches the database returns an
// Outcome: the record or row was there (ok), it was not (missing: no such
// record, or no further row), or the database failed (failed). A failure
// is anything but a plain miss: no connection, a missing table or column,
// a refused privilege, a lost connection, a damaged file, or a value that
// its column cannot hold; its message says what failed and holds the
// engine's own reason. A failure is either a statement that the database
// refused (its text, a missing table or column, a refused privilege) or a
// failure of the database itself (the connection lost, the server stopped,
// the session ended by the server, a damaged or unreadable file): only the
// first is a refused statement.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace payroll::data {

enum class File { MSP, EMP, CMP, TNM, FPF, CPT, LIB, CPR, PCD, MAM };

// The keys, named as the statement names them.
enum class Key { MSPLLAVE, EMPLLAVE, CMPLLAVE, TNMLLAVE, FPFLLAVE, CPTLLAVE, PCDLLAVE, MAMLLAVE };

// The database engine the connection speaks to, whose SQL dialect the
// library and FNSQLFMT follow. Over ODBC it is the one the driver reports.
enum class Engine { None, SQLite, PostgreSQL, MySQL, SQLServer };

enum class Status : std::uint8_t {
  Ok,       // the record was loaded, the row read, the statement accepted
  Missing,  // no record for the key; no further row (or no result)
  Failed,   // the database failed, or a value was refused
};

// What one call did. The message is Windows-1252 text on one line, in
// Spanish for the user: empty when ok; "Registro no encontrado" or
// "Registro no disponible" when missing; what failed and why when failed.
// `refused` tells, of a failure, that the database refused the statement
// while the connection and the data stayed sound; never set for a lost
// connection or a damaged file, whose end no answer to a refusal changes.
struct [[nodiscard]] Outcome {
  Status status = Status::Ok;
  std::string message;
  bool refused = false;

  bool ok() const noexcept { return status == Status::Ok; }
  bool missing() const noexcept { return status == Status::Missing; }
  bool failed() const noexcept { return status == Status::Failed; }
  bool refusedStatement() const noexcept { return failed() && refused; }
};

// Thrown when the database is there but failed: by open() for a SQLite
// file that is damaged or no database at all, and by the hosts' loading of
// records for a failure that the database reported. A database that is
// not there, or a server that cannot be reached, is a plain
// std::runtime_error.
struct DataFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A count of records, or the failure that kept it from being counted.
struct [[nodiscard]] RecordCount {
  Outcome outcome;
  std::int64_t count = 0;
};

// Opens this thread's connection. `target` is one of
// - a path to a SQLite file;
// - postgresql://user@host:port/dbname (a socket folder as ?host=/path);
//   the password only from PGPASSWORD or ~/.pgpass;
// - mysql://user@host:port/dbname or mysql://user@/dbname?socket=/path
//   (MariaDB or MySQL); the password only from MYSQL_PWD or the [client]
//   group of ~/.my.cnf;
// - odbc:DSN=name or odbc:Driver={...};Server=...;Database=... (an ODBC
//   connection string); the password only from the DSN's own
//   configuration or the driver's integrated login.
// An address holding a password is refused. Throws std::runtime_error with
// a clear message (never the password, never a user name that may hold
// one) when the database cannot be opened; DataFailure when it is a SQLite
// file that is damaged or not a database.
void open(const std::string& target);
// Whether open() takes the target as the address of a server (PostgreSQL,
// MySQL, ODBC), else as the path of a SQLite file, which opening creates
// when it is missing.
bool isServerAddress(const std::string& target);
// Closes this thread's connection; harmless when none is open.
void close();
bool isOpen();
Engine engine();
// Whether this thread's connection goes through an ODBC driver (else
// through Qt's own driver for the engine).
bool throughOdbc();

// Creates the tables of the schema (and nothing else) on the open
// connection; tables already there are left alone. Throws
// std::runtime_error when it cannot.
void createSchema();

// Clears the thread's buffer of a file: texts blank, numbers and dates 0.
void clear(File file);

// Fetch by key: the key fields are set in the buffer; the matching record
// is loaded into it: the first whose key texts are exactly those of the
// buffer (without their trailing blanks), whatever the table's collation
// lets the database match. Missing when there is none. Unless ok, the
// buffer is left as it was.
Outcome fetch(Key key);

// The key texts every row of a result must hold, compared by the library
// on each value as the database hands it, character for character: the
// same case, the same accents, the same trailing blanks, whatever the
// collation of the table (one that ignores case, accents or trailing
// blanks hands rows of other keys too). A row that does not hold them is
// passed over by next(), as if the statement had not selected it. A keyed
// fetch compares its key fields so of itself.
struct RowKeys {
  // Columns that hold exactly these texts (Windows-1252, as the buffers
  // hold them; trailing blanks dropped, as FNSQLFMT and a keyed fetch drop
  // them). NULL holds no text.
  std::vector<std::pair<std::string_view, std::string>> equal;
  // Columns that hold a text a keyed fetch of their field could find: one
  // that fits the field whole and ends in no blank.
  std::vector<std::string_view> bindable;
};

// Sets the SQL statement of a file (LIB, CPR, MAM): the text, without
// trailing blanks, replaces any earlier result of that file. Failed when
// the database refuses it (refusedStatement()); the message is then
// "Error en la sentencia SQL", one blank and the engine's message. Failed,
// not refused, when the connection has gone or the file is damaged: the
// message is then that of a failed fetch ("Error de acceso a la base de
// datos en la tabla LIB: ...").
Outcome setSql(File file, std::string_view sql, const RowKeys& keys = {});

// The file's records that a statement of the library's user selects, read
// once in place of many keyed fetches of that file: as setSql, except that
// a refusal is told as a failed fetch is ("Error de acceso a la base de
// datos en la tabla PCD: ..."). The rows are read with next().
Outcome selectRecords(File file, std::string_view sql, const RowKeys& keys = {});

// Loads the next row of the file's SQL result into its buffer, the columns
// falling on the record's fields by name, passing over the rows that do not
// hold the result's RowKeys. Missing at the end of the rows,
// and when the file has no result (none set, or its statement refused).
// Failed when reading fails, when the result lacks a column the record
// has, or when the row holds a value its field cannot take; the buffer is
// then left as it was.
Outcome next(File file);

// Number of records of a file.
RecordCount records(File file);

// Writes the thread's buffer of a file into its table as a new record
// (texts without trailing blanks, a zero date as NULL). The statement never
// writes; the host's demo data and the tests fill tables with it. Failed
// when the record is refused (a key already there).
Outcome insert(File file);

// A read-only snapshot for the calling thread's statements: from the first
// read after begin until end, every statement sees the database as it was
// at that read (SQLite: one read transaction; PostgreSQL: a transaction
// REPEATABLE READ, READ ONLY, both through their own drivers). Not begun
// on other engines or through ODBC, when no connection is open or a
// transaction is already open on it (the reads then go on without one);
// end() closes only a snapshot that begin() opened. A snapshot holds
// SQLite's read lock, which keeps writers from committing: it is for the
// reading of one statement, not for the time a window is shown.
class ReadSnapshot {
 public:
  ReadSnapshot() = default;
  ~ReadSnapshot() { end(); }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  bool begin();  // true when a snapshot was opened
  void end();
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

// The host places the loan and the MAM record in their buffers before it
// calls LNSTM by setting the key fields and calling fetch(MSPLLAVE) and
// fetch(MAMLLAVE).

}  // namespace payroll::data
