// Fixed-point decimal arithmetic (see decimal.h): the 15-digit reading of
// a REAL, rounding halves away from zero, and exact sums, products and
// quotients on a 128-bit mantissa.
#include "runtime/decimal/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rt {

namespace {

using M = DecimalMantissa;
__extension__ typedef unsigned __int128 Magnitude;

constexpr int kMaxDigits = 38;
constexpr double kClampBound = 1e18;
constexpr int kSignificantDigits = 15;  // of the reading of a REAL
constexpr double kCentsBound = 1e13;    // below it, the cents have at most fifteen digits

// 10^0 to 10^38, every power a mantissa holds: looked up, not multiplied
// out on each use.
constexpr auto kPowersOfTen = [] {
  std::array<M, kMaxDigits + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

constexpr M pow10(int n) { return kPowersOfTen[static_cast<std::size_t>(n)]; }

bool fitsInt64(M m) {
  return m >= std::numeric_limits<std::int64_t>::min() && m <= std::numeric_limits<std::int64_t>::max();
}

constexpr M kSaturated = pow10(kMaxDigits) - 1;

M magnitudeOf(M m) { return m < 0 ? -m : m; }

// m / d rounded to a whole number, halves away from zero (d > 0).
M divideRounded(M m, M d) {
  M q = m / d;
  const M r = magnitudeOf(m % d);
  if (r >= d - r) q += (m < 0 ? -1 : 1);
  return q;
}

// m at scale `from` expressed at scale `to`; false when it would overflow.
// Going down rounds halves away from zero.
bool rescale(M m, int from, int to, M& out) {
  if (to < from) {
    out = divideRounded(m, pow10(from - to));
    return true;
  }
  return !__builtin_mul_overflow(m, pow10(to - from), &out) && magnitudeOf(out) <= kSaturated;
}

bool fits(M m) { return magnitudeOf(m) <= kSaturated; }

// The digits of v written at first, which has room for 39; returns their end.
char* writeDigits(Magnitude v, char* first) {
  if (v <= std::numeric_limits<std::uint64_t>::max())  // one 64-bit division a digit, not a library call
    return std::to_chars(first, first + 20, static_cast<std::uint64_t>(v)).ptr;
  char* end = first;
  while (v > 0) {
    *end++ = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::reverse(first, end);
  return end;
}

// Nearly every amount is a whole number of cents below 10^13. When v is
// the double nearest to r/100 (r of at most fifteen digits is an exact
// double, so the division gives that nearest double), the fifteen-digit
// text of v is r/100 itself, since fifteen digits survive a round trip
// through a double (DBL_DIG): r is what the reading through the text
// gives, without writing it. None for anything else (halves such as
// 0.005 among them), which is read through the text.
std::optional<std::int64_t> exactCents(double v) {
  if (!(std::fabs(v) < kCentsBound)) return std::nullopt;
  // The nearest whole number of cents, or one next to it when v * 100 is
  // close to a half; the test below turns away any that v is not.
  const double scaled = v * 100.0;
  const auto cents = static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
  if (static_cast<double>(cents) / 100.0 != v) return std::nullopt;
  return cents;
}

std::int64_t clampToInt64(M m) {
  constexpr M hi = std::numeric_limits<std::int64_t>::max();
  constexpr M lo = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::clamp(m, lo, hi));
}

}  // namespace

Decimal Decimal::normalized(M mantissa, int scale) {
  if (mantissa == 0) return Decimal();
  // Nearly every amount fits 64 bits, whose division is one instruction;
  // 128 bits take a library call per digit.
  if (fitsInt64(mantissa)) {
    auto narrow = static_cast<std::int64_t>(mantissa);
    while (scale > 0 && narrow % 10 == 0) {
      narrow /= 10;
      --scale;
    }
    return Decimal(narrow, scale);
  }
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  return Decimal(mantissa, scale);
}

std::int64_t toWholeUnit(double value) {
  // Halves away from zero: division truncates toward zero.
  if (const auto cents = exactCents(value)) return (*cents + (*cents < 0 ? -50 : 50)) / 100;
  return Decimal::fromDoubleText(value).roundedWhole();
}

Decimal Decimal::fromDouble(double v) {
  if (const auto cents = exactCents(v)) return normalized(M{*cents}, 2);
  return fromDoubleText(v);
}

Decimal Decimal::fromDoubleText(double v) {
  if (std::isnan(v)) return Decimal();
  v = std::clamp(v, -kClampBound, kClampBound);
  // Fifteen significant digits, d.dddddddddddddde+x: the decimal number the
  // double was written as.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  const std::string_view power = text.substr(e + (text[e + 1] == '+' ? 2 : 1));
  int exponent = 0;
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  std::int64_t fifteen = 0;  // below 10^15
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') fifteen = fifteen * 10 + (c - '0');
  }
  const M digits = text.front() == '-' ? -M{fifteen} : M{fifteen};
  const int scale = 14 - exponent;
  if (scale < 0) return normalized(digits * pow10(-scale), 0);  // |v| <= 1e18: no overflow
  if (scale <= kMaxScale) return normalized(digits, scale);
  // Below the last place kept. The fifteen digits are less than 10^15, so
  // once they lie sixteen places or more beyond it they round to zero; the
  // power of ten that would say so is never formed (10^39 and up overflow
  // the mantissa, down to the subnormals' 10^-324).
  const int beyond = scale - kMaxScale;
  if (beyond > kSignificantDigits) return Decimal();
  return normalized(divideRounded(digits, pow10(beyond)), kMaxScale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  bool minus = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    minus = text.front() == '-';
    text.remove_prefix(1);
  }
  // Eighteen characters hold at most eighteen digits: a mantissa below
  // 10^18 and a scale within kMaxScale, so nothing is cut or rounded, and
  // 64 bits do.
  if (text.size() <= 18) {
    std::int64_t narrow = 0;
    int places = 0;
    bool seenPoint = false, seenDigit = false;
    for (char c : text) {
      if (c == '.' && !seenPoint) {
        seenPoint = true;
        continue;
      }
      if (c < '0' || c > '9') return std::nullopt;
      seenDigit = true;
      narrow = narrow * 10 + (c - '0');
      if (seenPoint) ++places;
    }
    if (!seenDigit) return std::nullopt;
    return normalized(minus ? -narrow : narrow, places);
  }
  M mantissa = 0;
  int scale = 0, significant = 0, digitCount = 0;
  bool point = false, roundUp = false, cut = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    ++digitCount;
    if (cut) continue;
    if (point && scale == kMaxScale) {  // the first digit beyond the scale decides the rounding
      roundUp = c >= '5';
      cut = true;
      continue;
    }
    if (mantissa != 0 || c != '0') ++significant;
    if (significant > kMaxDigits) return std::nullopt;
    mantissa = mantissa * 10 + (c - '0');
    if (point) ++scale;
  }
  if (digitCount == 0) return std::nullopt;
  if (roundUp) ++mantissa;
  if (!fits(mantissa)) return std::nullopt;
  return normalized(minus ? -mantissa : mantissa, scale);
}

Decimal Decimal::operator+(const Decimal& o) const {
  // Two 64-bit mantissas at one scale: their sum is exact there, which is
  // where the search below would stop at once.
  if (scale_ == o.scale_ && fitsInt64(mantissa_) && fitsInt64(o.mantissa_))
    return normalized(mantissa_ + o.mantissa_, scale_);
  // At the finer scale if the sum fits there, else giving up digits after
  // the point until it does.
  for (int scale = std::max(scale_, o.scale_); scale >= 0; --scale) {
    M a = 0, b = 0, sum = 0;
    if (rescale(mantissa_, scale_, scale, a) && rescale(o.mantissa_, o.scale_, scale, b) &&
        !__builtin_add_overflow(a, b, &sum) && fits(sum)) {
      return normalized(sum, scale);
    }
  }
  // Only two values of one sign can overflow at scale 0.
  return Decimal(mantissa_ < 0 ? -kSaturated : kSaturated, 0);
}

Decimal Decimal::operator-() const { return Decimal(-mantissa_, scale_); }

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator*(const Decimal& o) const {
  M a = mantissa_, b = o.mantissa_;
  int sa = scale_, sb = o.scale_;
  for (;;) {
    M product = 0;
    if (!__builtin_mul_overflow(a, b, &product) && fits(product)) {
      const int scale = sa + sb;
      if (scale > kMaxScale) return normalized(divideRounded(product, pow10(scale - kMaxScale)), kMaxScale);
      return normalized(product, scale);
    }
    if (sa == 0 && sb == 0) break;
    // Too long: give up the last digit of the finer operand and try again.
    if (sa >= sb) a = divideRounded(a, 10), --sa;
    else b = divideRounded(b, 10), --sb;
  }
  return Decimal((mantissa_ < 0) != (o.mantissa_ < 0) ? -kSaturated : kSaturated, 0);
}

Decimal Decimal::operator/(const Decimal& o) const {
  if (o.mantissa_ == 0 || mantissa_ == 0) return Decimal();
  // a/b = (A/B) * 10^(sb - sa): long division of the magnitudes, as many
  // digits after the point as give the quotient kMaxScale decimals.
  const Magnitude num = static_cast<Magnitude>(magnitudeOf(mantissa_));
  const Magnitude den = static_cast<Magnitude>(magnitudeOf(o.mantissa_));
  const int wanted = kMaxScale - scale_ + o.scale_;
  Magnitude q = num / den, r = num % den;
  int produced = 0;
  constexpr Magnitude limit = static_cast<Magnitude>(kSaturated);
  // A divisor below 2^60 leaves remainders whose tenfold fits 64 bits,
  // where a division is one instruction rather than a library call.
  const bool narrow = den < (Magnitude{1} << 60);
  const auto den64 = static_cast<std::uint64_t>(den);
  while (produced < wanted && q <= (limit - 9) / 10 && r <= std::numeric_limits<Magnitude>::max() / 10) {
    if (narrow) {
      const std::uint64_t tenfold = static_cast<std::uint64_t>(r) * 10;
      q = q * 10 + tenfold / den64;
      r = tenfold % den64;
    } else {
      r *= 10;
      q = q * 10 + r / den;
      r %= den;
    }
    ++produced;
  }
  if (q > limit) q = limit;
  M result = static_cast<M>(q);
  if ((mantissa_ < 0) != (o.mantissa_ < 0)) result = -result;
  const int scale = produced + scale_ - o.scale_;
  if (scale < 0) {
    M scaled = 0;
    if (!rescale(result, scale, 0, scaled)) return Decimal(result < 0 ? -kSaturated : kSaturated, 0);
    return normalized(scaled, 0);
  }
  return normalized(result, scale);
}

std::int64_t Decimal::roundedWhole() const {
  return clampToInt64(scale_ == 0 ? mantissa_ : divideRounded(mantissa_, pow10(scale_)));
}

std::int64_t Decimal::truncatedWhole() const { return clampToInt64(mantissa_ / pow10(scale_)); }

Decimal Decimal::roundedTo(int digits) const {
  digits = std::clamp(digits, 0, kMaxScale);
  if (scale_ <= digits) return *this;
  return normalized(divideRounded(mantissa_, pow10(scale_ - digits)), digits);
}

double Decimal::toDouble() const { return std::strtod(toString().c_str(), nullptr); }

std::string Decimal::toString() const {
  char text[kMaxTextSize];
  return std::string(text, toChars(text, text + sizeof text).ptr);
}

std::to_chars_result Decimal::toChars(char* first, char* last) const {
  char digits[40];
  char* digitsEnd = writeDigits(static_cast<Magnitude>(magnitudeOf(mantissa_)), digits);
  const auto count = static_cast<std::size_t>(digitsEnd - digits);
  const auto scale = static_cast<std::size_t>(scale_);
  // A fraction longer than the digits is led by zeros, and one before the point.
  const std::size_t leadingZeros = scale > 0 && count <= scale ? scale + 1 - count : 0;
  const std::size_t size = (mantissa_ < 0 ? 1 : 0) + leadingZeros + count + (scale > 0 ? 1 : 0);
  if (size > static_cast<std::size_t>(last - first)) return {last, std::errc::value_too_large};
  char* out = first;
  if (mantissa_ < 0) *out++ = '-';
  out = std::fill_n(out, leadingZeros, '0');
  out = std::copy(digits, digitsEnd, out);
  if (scale > 0) {  // the last `scale` digits move one place right for the point
    char* point = out - scale;
    std::copy_backward(point, out, out + 1);
    *point = '.';
    ++out;
  }
  return {out, std::errc{}};
}

int Decimal::compare(const Decimal& o) const {
  // Whole parts first, then the fractions at the finest scale; neither
  // step can overflow.
  const M wa = mantissa_ / pow10(scale_), wb = o.mantissa_ / pow10(o.scale_);
  if (wa != wb) return wa < wb ? -1 : 1;
  const M fa = (mantissa_ % pow10(scale_)) * pow10(kMaxScale - scale_);
  const M fb = (o.mantissa_ % pow10(o.scale_)) * pow10(kMaxScale - o.scale_);
  if (fa != fb) return fa < fb ? -1 : 1;
  return 0;
}

}  // namespace rt
