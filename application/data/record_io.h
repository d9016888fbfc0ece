// Moving values between result rows, bound parameters and record buffers.
//
// Owns the conversions at the database edge: Windows-1252 texts in the
// buffers against UTF-8 in the database, a text longer than its field cut
// to the field, NULL read as blank or zero, SQL dates (or ISO date texts)
// against stored dates.
#pragma once

#include <vector>

#include <QSqlQuery>
#include <QVariant>

#include "application/data/field_map.h"

namespace payroll::data::detail {

// For each column of the query's current result, the field it falls on.
std::vector<const Field*> mapColumns(const Table& table, const QSqlQuery& query);

// Writes the query's current row into the table's buffer on this thread.
// Fields that no column names keep their value.
void loadRow(const Table& table, const QSqlQuery& query, const std::vector<const Field*>& columns);

// The value of a buffer field as a parameter for the engine: texts without
// trailing blanks, a zero date as NULL.
QVariant boundValue(const Table& table, const Field& field, Engine engine);

}  // namespace payroll::data::detail
