// Where each column of a payroll table lies in its record buffer.
//
// Owns the one mapping between the tables of the payroll database and the
// fixed-layout record buffers: per file, the table name, the columns (named
// as the record's fields), their kind, offset and width, the primary key,
// and the fields of each key, and which dates become schedule keys.
// Fetching, reading result rows, writing records and creating the schema
// all go through this mapping, so a column is described once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "payroll/data/data_library.h"

namespace payroll::data::detail {

enum class FieldKind { Text, Real, Long, Date };

// What a DATE field's day number becomes. A schedule key (the ledger's
// dates, the calendar's periods, the first installment) is compared as
// the 8-character text of its day number, which sorts as the dates do
// only while every day number has six digits (1900 to 2199); a date that
// is only printed may be any day a day number holds.
enum class DateUse { Printed, ScheduleKey };

struct Field {
  std::string_view name;  // column name, as the record names the field
  FieldKind kind;
  std::size_t offset;     // bytes from the start of the record
  std::size_t width;      // bytes the field takes (a text holds width - 1)
  DateUse dateUse;        // for a DATE field; Printed for the others
};

struct Table {
  File file;
  std::string_view name;
  std::span<const Field> fields;
  std::span<const std::string_view> primaryKey;  // empty: the table has none
  std::size_t recordSize;
  unsigned char* (*buffer)();  // the calling thread's record buffer
  void (*clearBuffer)();       // texts blank, numbers and dates zero
};

struct KeyFields {
  File file;
  std::span<const std::string_view> fields;
};

const Table& tableOf(File file);
std::span<const Table> allTables();
KeyFields keyFieldsOf(Key key);

// The field a result column falls on, matched by name ignoring case;
// nullptr when the record has no such field.
const Field* findField(const Table& table, std::string_view column);

}  // namespace payroll::data::detail
