// FNSQLFMT and O_LASTDAY: SQL literals of values and the last day of a
// month.
#include "payroll/utility/utility_library.h"

#include <cmath>
#include <stdexcept>

#include "payroll/data/dialect.h"
#include "payroll/data/data_library.h"
#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"
#include "runtime/text/fixed_text.h"

namespace payroll {

// One literal form for every engine: the connection to PostgreSQL is
// opened with standard_conforming_strings on and the one to MySQL with
// NO_BACKSLASH_ESCAPES, so there as in SQLite and SQL Server the only
// character with a meaning inside '...' is the quote, written twice. On
// SQL Server the literal is N'...', which holds any character whatever the
// database's code page. The text stays in Windows-1252 like the statement
// text it is appended to; the data library converts the whole statement.
std::string FNSQLFMT(std::string_view text) {
  const std::string_view value = rt::trimRight(text);
  if (value.find('\0') != std::string_view::npos)
    throw std::invalid_argument("FNSQLFMT: a text holding a zero byte has no SQL literal");
  std::string literal(data::detail::textLiteralPrefix(data::engine()));
  literal.reserve(literal.size() + value.size() + 2);
  literal += '\'';
  for (char c : value) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

std::string FNSQLFMT(double number) {
  if (!std::isfinite(number))
    throw std::invalid_argument("FNSQLFMT: a number that is not finite has no SQL literal");
  return "'" + std::to_string(rt::toWholeUnit(number)) + "'";
}

std::int32_t O_LASTDAY(std::int32_t day) {
  if (day <= 0) return 0;
  const rt::CivilDate date = rt::civilDate(day);
  // Day 0 of the next month is the last day of this one.
  return rt::dayOf(rt::dayNumber(date.month + 1, 0, date.year));
}

}  // namespace payroll
