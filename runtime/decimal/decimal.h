// Fixed-point decimal arithmetic.
//
// Owns the one conversion from REAL (double) to a whole unit that every
// computation of the statement uses, the whole-unit columns DECIMAL(11,0)
// and DECIMAL(15,0) with the test of whether a value fits one, and an exact decimal number for the pictured totals
// and the progress percentage.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The mantissa type of Decimal: 38 decimal digits. (__extension__ keeps
// -Wpedantic quiet about the compiler's 128-bit integer.)
__extension__ typedef __int128 DecimalMantissa;

// The conversion of a REAL to a whole unit, used everywhere a REAL is
// stored into a whole-unit column or rounded to a whole amount.
//
// The double is first read as the decimal number it stands for, to 15
// significant digits (the precision a double holds for every decimal
// input), then rounded to a whole number with halves away from zero.
// So 0.49999999999999994 (written 0.5 by its author) gives 1, 2.5 gives 3,
// -2.5 gives -3, and 10000.499999 gives 10000. NaN gives 0; values beyond
// +-1e18 are clamped to that bound. Defined for every double: a tiny or
// subnormal one reads as the 18 places after the point keep it (under
// 5e-19, zero).
std::int64_t toWholeUnit(double value);

// Exact decimal: an integer mantissa and a count of digits after the point.
// Results are kept in their shortest form (no trailing zeros after the
// point). A result too large for 38 digits gives up digits after the
// point first and is saturated at +-(10^38 - 1) as a last resort; nothing
// ever wraps around.
class Decimal {
 public:
  static constexpr int kMaxScale = 18;

  constexpr Decimal() = default;
  constexpr Decimal(std::int64_t whole) : mantissa_(whole), scale_(0) {}  // NOLINT
  // Through the 15-digit reading; NaN gives 0, and values beyond +-1e18
  // are clamped to that bound, as toWholeUnit does.
  static Decimal fromDouble(double v);
  // The same reading, always through the fifteen-digit text of v.
  // fromDouble takes a shorter way for a double that is exactly the
  // nearest one to a whole number of cents, which this gives the same
  // result; kept beside it so that the two can be compared.
  static Decimal fromDoubleText(double v);
  // A plain decimal text: optional sign, digits, optional point and
  // digits ("-123.45", "+7", ".5"); digits beyond kMaxScale after the point
  // are rounded off. nullopt for anything else, or for more digits than
  // the mantissa holds.
  static std::optional<Decimal> parse(std::string_view text);

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  // Division keeps kMaxScale digits after the point, cutting the rest.
  // Division by zero gives 0.
  Decimal operator/(const Decimal& o) const;
  Decimal operator-() const;

  std::int64_t roundedWhole() const;    // halves away from zero
  std::int64_t truncatedWhole() const;  // fraction dropped
  Decimal roundedTo(int digits) const;  // halves away from zero
  double toDouble() const;
  std::string toString() const;         // "-123.45", no exponent
  // toString's text written into [first, last) as std::to_chars writes:
  // the end of the text, or errc::value_too_large (and last) when it does
  // not fit. kMaxTextSize characters always hold it.
  static constexpr std::size_t kMaxTextSize = 41;  // sign, 38 digits, point, a leading "0"
  std::to_chars_result toChars(char* first, char* last) const;
  bool isZero() const { return mantissa_ == 0; }
  bool negative() const { return mantissa_ < 0; }
  int compare(const Decimal& o) const;

  friend bool operator==(const Decimal& a, const Decimal& b) { return a.compare(b) == 0; }
  friend auto operator<=>(const Decimal& a, const Decimal& b) { return a.compare(b) <=> 0; }

 private:
  constexpr Decimal(DecimalMantissa mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
  static Decimal normalized(DecimalMantissa mantissa, int scale);

  DecimalMantissa mantissa_ = 0;
  int scale_ = 0;
};

// A whole-unit decimal column of D digits: DECIMAL(D,0). Assigning a REAL
// goes through toWholeUnit; a value of more than D digits is clamped to
// the largest the column holds (D nines), never wrapped. The clamp only
// keeps the column sound: a caller whose values may not fit asks holds()
// first, since a clamped amount reads as a believable figure.
template <int D>
class WholeDecimal {
  static_assert(D > 0 && D <= 18);

 public:
  static constexpr std::int64_t kMax = [] {
    std::int64_t m = 1;
    for (int i = 0; i < D; ++i) m *= 10;
    return m - 1;
  }();

  constexpr WholeDecimal() = default;
  WholeDecimal(double v) { set(toWholeUnit(v)); }  // NOLINT: REAL stores as whole unit
  WholeDecimal& operator=(double v) { set(toWholeUnit(v)); return *this; }
  WholeDecimal& operator=(int v) { set(v); return *this; }
  WholeDecimal& operator=(std::int64_t v) { set(v); return *this; }

  // Whether the column stores the value as it is: a finite number whose
  // whole unit has at most D digits (99,999,999,999.4 fits eleven,
  // 99,999,999,999.5 rounds beyond them). NaN, which would store as 0, and
  // the infinities do not.
  static bool holds(double v) { return std::isfinite(v) && holds(toWholeUnit(v)); }
  static bool holds(std::int64_t v) { return v >= -kMax && v <= kMax; }

  std::int64_t value() const { return value_; }
  operator double() const { return static_cast<double>(value_); }  // NOLINT
  Decimal decimal() const { return Decimal(value_); }

 private:
  void set(std::int64_t v) { value_ = v > kMax ? kMax : (v < -kMax ? -kMax : v); }
  std::int64_t value_ = 0;
};

using Decimal11 = WholeDecimal<11>;
using Decimal15 = WholeDecimal<15>;

}  // namespace rt
