// The outcomes of the data library's calls and the texts they carry.
//
// Owns every message the data library gives the user: the miss texts, the
// failures of the database with the engine's own reason, and the form of
// one line of Windows-1252 text that every message takes.
#pragma once

#include <string>
#include <string_view>

#include <QSqlError>

#include "application/data/field_map.h"
#include "payroll_data/libraries/data_library.h"

namespace payroll::data::detail {

inline constexpr std::string_view kNotFound = "Registro no encontrado";
inline constexpr std::string_view kEndOfRows = "Registro no disponible";
inline constexpr std::string_view kNotOpen = "Base de datos no abierta";
inline constexpr std::string_view kSqlRefused = "Error en la sentencia SQL";
inline constexpr std::string_view kAccessFailed = "Error de acceso a la base de datos";

Outcome succeeded();
Outcome notFound();
Outcome endOfRows();
Outcome notOpen();
Outcome failed(std::string message);

// "Error en la sentencia SQL <engine's reason>".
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
