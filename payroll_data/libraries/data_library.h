// The application's data library, as the statement uses it.
//
// Works on the calling thread's record buffers and on that thread's
// connection to the payroll database (one connection per thread, opened by
// the host with open()). Every operation sets the thread's error state:
// errorText() is empty after a success; after a failure it says what
// failed, and sourceError() holds the data source's own message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace payroll::data {

enum class File { MSP, EMP, CMP, TNM, FPF, CPT, LIB, CPR, PCD, MAM };

// The keys, named as the statement names them.
enum class Key { MSPLLAVE, EMPLLAVE, CMPLLAVE, TNMLLAVE, FPFLLAVE, CPTLLAVE, PCDLLAVE, MAMLLAVE };

enum class Engine { None, SQLite, PostgreSQL };

// Opens this thread's connection. `target` is a path to a SQLite file or a
// URL postgresql://user@host:port/dbname; the password comes only from
// PGPASSWORD or ~/.pgpass. Throws std::runtime_error with a clear message
// (never the password) when the database cannot be opened.
void open(const std::string& target);
// Whether open() takes the target as a PostgreSQL address (else as the
// path of a SQLite file, which opening creates when it is missing).
bool isServerAddress(const std::string& target);
// Closes this thread's connection; harmless when none is open.
void close();
bool isOpen();
Engine engine();

// Creates the tables of the schema (and nothing else) on the open
// connection; tables already there are left alone.
void createSchema();

// Clears the thread's buffer of a file: texts blank, numbers and dates 0.
void clear(File file);

// Fetch by key: the key fields are set in the buffer; the matching record
// is loaded into it. When there is none, the error state is raised (and
// the buffer is left as it was).
void fetch(Key key);

// Fetch by key through the file's access object: 0 when the record was
// loaded, non-zero when there is none or the fetch failed.
int accessFetch(Key key);

// Sets the SQL statement of a file (LIB, CPR): the text, without trailing
// blanks, replaces any earlier result of that file. A refused statement
// raises the error state.
void setSql(File file, std::string_view sql);

// Loads the next row of the file's SQL result into its buffer, the
// columns falling on the record's fields by name. 0 when a row was loaded;
// any other value means the end of the rows (or no result).
int next(File file);

// Number of records of a file; -1 (and the error state) when it fails.
std::int64_t records(File file);

// Writes the thread's buffer of a file into its table as a new record
// (texts without trailing blanks, a zero date as NULL). The statement never
// writes; the host's demo data and the tests fill tables with it. A refused
// record (a key already there) raises the error state.
void insert(File file);

// Error state of the thread's last operation.
std::string errorText();    // empty after success
// "" after success; "35" no record for the key, "33" no further row,
// "37" no database open, "90" refused by the data source.
std::string errorCode();
std::string sourceError();  // the data source's own message, or empty

// The host places the loan and the MAM record in their buffers before it
// calls LNSTM by setting the key fields and calling fetch(MSPLLAVE) and
// fetch(MAMLLAVE).

}  // namespace payroll::data
