// The application's utility library, as the statement uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace payroll {

// The SQL literal of a value for the engine of the calling thread's
// connection, to be appended to a statement unchanged.
//
// A text becomes one quoted string literal whatever it holds: quotes are
// doubled, and on PostgreSQL the literal is a standard-conforming string so
// backslashes are plain characters. Trailing blanks are dropped (texts
// compare without them). A text holding a zero byte cannot be a literal:
// FNSQLFMT throws std::invalid_argument.
//
// A number becomes a quoted text of its decimal digits ('2021'): the year
// column of the payroll calendar is a text column, and a quoted year
// compares as text on both SQLite and PostgreSQL (every year has four
// digits, so text order is year order), where a bare number would be
// refused by PostgreSQL.
std::string FNSQLFMT(std::string_view text);
std::string FNSQLFMT(double number);

// The day of month of the last day of the month of a day number.
std::int32_t O_LASTDAY(std::int32_t day);

}  // namespace payroll
