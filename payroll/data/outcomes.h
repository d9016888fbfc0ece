// The outcomes of the data library's calls and the texts they carry.
//
// Owns every message the data library gives the user: the miss texts, the
// failures of the database with the engine's own reason, and the form of
// one line of Windows-1252 text that every message takes; and the telling
// apart of a statement the database refused from a failure of the
// database itself, by the driver's error and the engine's own codes.
#pragma once

#include <string>
#include <string_view>

#include <QSqlError>

#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"

namespace payroll::data::detail {

inline constexpr std::string_view kNotFound = "Registro no encontrado";
inline constexpr std::string_view kEndOfRows = "Registro no disponible";
inline constexpr std::string_view kNotOpen = "Base de datos no abierta";
inline constexpr std::string_view kSqlRefused = "Error en la sentencia SQL";
inline constexpr std::string_view kAccessFailed = "Error de acceso a la base de datos";

// What a driver's error means for the run.
enum class ErrorKind {
  Refused,         // the statement was refused; the connection and the data are sound
  ConnectionLost,  // the connection broke, the server stopped or ended the session
  Damaged,         // the database file cannot be read: damaged, not a database, an I/O error
};

// By the error's type and the engine's native code: Qt's ConnectionError
// (except from Qt's own SQLite driver, which types a refused step so);
// PostgreSQL's SQLSTATE class 08 and 57P01-57P03 (the server shutting down
// or restarting); MariaDB/MySQL's 1053, 1927, 2002, 2003, 2006, 2013, 2055,
// 4031; ODBC's SQLSTATE class 08 (the codes as the driver reports them,
// several joined by ';'); SQLite's SQLITE_IOERR, SQLITE_CORRUPT,
// SQLITE_NOTADB and SQLITE_CANTOPEN, extended codes included.
ErrorKind errorKind(const QSqlError& error, Engine engine, bool odbc);

// Whether a SQLite error says the file is damaged or no database at all
// (SQLITE_CORRUPT, SQLITE_NOTADB) or cannot be read (SQLITE_IOERR): what a
// file found at open is refused for as a data failure.
bool sqliteFileDamaged(const QSqlError& error);

Outcome succeeded();
Outcome notFound();
Outcome endOfRows();
Outcome notOpen();
Outcome failed(std::string message);

// "Error en la sentencia SQL <engine's reason>", marked refused.
Outcome refusedStatement(const QSqlError& error);
// "Error de acceso a la base de datos en la tabla PCD: <engine's reason>".
Outcome accessFailed(const Table& table, const QSqlError& error);
// "Error de acceso a la base de datos en la tabla PCD: se perdio la
// conexion con la base de datos".
Outcome connectionLost(const Table& table);

// The engine's own message on one line, in Windows-1252.
std::string engineReason(const QSqlError& error);

// A text on one line: every run of blanks, tabs, line ends and other
// control characters becomes one blank; blanks at the ends go.
std::string oneLine(std::string_view text);

}  // namespace payroll::data::detail
