// Pictures: how a value is shown in a fixed width, and read back.
//
// Codes in use:
//   "sN"            text of N characters, a longer value cut
//   "nW", "nWb"     whole number in W positions, thousands separated by
//                   commas, right-aligned; "b": blank when zero
//   "n-Wb"          the same with a leading minus for negatives
//   "n0W"           W digits with leading zeros ("n03")
//   "nW.2"          two decimals in W positions, point "."
//   "d6.", "d6.b"   date as dd.mm.yyyy; "b": blank for day 0
//   "t4."           time of day as hh.mm.ss
//   "pText <<<#p"   pattern: literal text with digit positions, "<" a
//                   blank for a leading zero, "#" always a digit
//
// Choices the system makes for every picture:
//   - A negative value in a picture without a minus sign is still shown
//     with a leading "-" when it fits: dropping the sign would show a
//     different number.
//   - A number whose thousands separators make it too wide is shown
//     without them ("n9" of 12000000 is " 12000000"); only a value whose
//     digits alone do not fit fills the width with "#".
//   - Day 0 ("no date") and time 0 ("no time") have no calendar form: every
//     date and time picture shows them as blanks, "b" or not.
// Reading back is the exact inverse of formatting: a shown number reads as
// that number; a text of "#" does not read as a number at all. Commas may
// be left out, but misplaced ones, or more decimals than the picture
// shows, make a text no display of the picture.
//
// Every picture takes every kind of value: a number through a text picture
// shows its digits, a text through any other picture the number it holds
// (0 when it holds none).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"

namespace rt {

class Picture {
 public:
  enum class Kind { Text, Number, Date, Time, Pattern };

  // Parses a picture code; an unknown code throws std::invalid_argument.
  explicit Picture(std::string_view code);

  Kind kind() const { return kind_; }
  int width() const { return width_; }  // characters of every display
  const std::string& code() const { return code_; }

  std::string formatText(std::string_view text) const;   // "s" pictures
  std::string formatNumber(const Decimal& v) const;      // "n" and "p"
  std::string formatNumber(double v) const;              // through Decimal::fromDouble
  std::string formatDate(DayNumber day) const;           // "d"
  std::string formatTime(ClockTime t) const;             // "t"

  // Reading back. A blank display of a "b" picture (or any blank text)
  // reads as 0. nullopt when the text is not a display of this picture.
  std::optional<Decimal> readNumber(std::string_view shown) const;
  std::optional<DayNumber> readDate(std::string_view shown) const;
  std::optional<ClockTime> readTime(std::string_view shown) const;

  // The longest display a value can have, for natural sizes ("n11" ->
  // "-99,999,999", "n13b" -> "9,999,999,999", "d6." -> "00.00.0000"); for
  // a text picture, its width in "W". A number shown without separators
  // because they would not fit is left out: it is the rare overflow, and
  // counting it would move every right-aligned amount of a layout.
  std::string longestDisplay() const;

 private:
  std::string formatPlainNumber(const Decimal& v) const;
  std::optional<Decimal> readPlainNumber(std::string_view shown) const;

  std::string code_;
  Kind kind_ = Kind::Text;
  int width_ = 0;
  int decimals_ = 0;
  bool blankWhenZero_ = false;
  bool signed_ = false;
  bool leadingZeros_ = false;
  std::string pattern_;
};

// Pictured arithmetic on a text total: read the total by its picture, add
// the value in decimal, format it back. A total that no longer reads (it
// overflowed and shows "#") stays as it is.
std::string addPictured(const Picture& picture, std::string_view total, const Decimal& value);

}  // namespace rt
