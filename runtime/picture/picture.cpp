// Pictures (see picture.h): parsing a code, showing a value through it and
// reading a display back. Every display has exactly the picture's width.
#include "runtime/picture/picture.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace rt {

namespace {

constexpr ClockTime kLastClockTime = 24 * 60 * 60 * 100;  // 23.59.59.99, counted from 1

std::string_view trimBoth(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return trimRight(s);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// The leading decimal digits of s as a count; removes them from s.
std::optional<int> takeCount(std::string_view& s) {
  int n = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), n);
  if (res.ec != std::errc{} || n < 0) return std::nullopt;
  s.remove_prefix(static_cast<std::size_t>(res.ptr - s.data()));
  return n;
}

[[noreturn]] void badCode(std::string_view code) {
  throw std::invalid_argument("unknown picture code \"" + std::string(code) + "\"");
}

std::string filled(int width, char c) { return std::string(static_cast<std::size_t>(width), c); }

// The digits written with a comma before each group of three from the
// right ("1234567" -> "1,234,567"), ending at `end`; returns their start.
char* groupThousands(std::string_view digits, char* end) {
  std::size_t inGroup = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (inGroup == 3) *--end = ',', inGroup = 0;
    *--end = digits[i];
    ++inGroup;
  }
  return end;
}

// The last `count` decimal digits of v (0 <= v), led by zeros, at out.
void writeDigits(int v, char* out, int count) {
  for (int i = count; i-- > 0; v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

// The same in a text of its own ("1234567" -> "1,234,567").
std::string withSeparators(std::string_view digits) {
  if (digits.empty()) return {};
  std::string out(digits.size() + (digits.size() - 1) / 3, ',');
  groupThousands(digits, out.data() + out.size());
  return out;
}

// The longest display of a number that reads as one: a sign, 38 digits
// with their 12 separators, a point and up to kMaxScale decimals.
constexpr std::size_t kLongestBody = 1 + 38 + 12 + 1 + Decimal::kMaxScale;

// A Decimal's text as its sign, whole digits and fraction digits (as many
// as it has), read in place: nothing is allocated.
class NumberText {
 public:
  explicit NumberText(const Decimal& v) {
    std::string_view text(text_, static_cast<std::size_t>(v.toChars(text_, text_ + sizeof text_).ptr - text_));
    negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    whole = text.substr(0, point);
    if (point != std::string_view::npos) fraction = text.substr(point + 1);
  }
  NumberText(const NumberText&) = delete;
  NumberText& operator=(const NumberText&) = delete;

  bool negative = false;
  std::string_view whole;
  std::string_view fraction;

 private:
  char text_[Decimal::kMaxTextSize];
};

// A number's display, its sign, whole digits (`grouped`: with
// separators) and exactly `decimals` decimals, written to end at `end`.
void writeNumber(const NumberText& p, std::size_t decimals, bool grouped, char* end) {
  char* at = end;
  if (decimals > 0) {
    at -= decimals;
    std::fill(std::copy_n(p.fraction.data(), std::min(decimals, p.fraction.size()), at), end, '0');
    *--at = '.';
  }
  at = grouped ? groupThousands(p.whole, at) : std::copy_backward(p.whole.begin(), p.whole.end(), at);
  if (p.negative) *--at = '-';
}

// The number a text holds, for showing a text through a non-text picture;
// a text that holds no number shows as 0.
Decimal numberInText(std::string_view text) { return Decimal::parse(trimBoth(text)).value_or(Decimal()); }

std::int32_t clampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool isDigitPosition(char c) { return c == '<' || c == '#'; }

// A number in a pattern: digits fill the digit positions from the right,
// "<" shows a blank for a leading zero, "#" always a digit; a minus takes
// the "<" left of the digits.
std::string showInPattern(const std::string& pattern, const Decimal& v) {
  const NumberText p(v.roundedTo(0));
  std::vector<std::size_t> positions;  // right to left
  for (std::size_t i = pattern.size(); i-- > 0;) {
    if (isDigitPosition(pattern[i])) positions.push_back(i);
  }
  // Positions that show a digit: the number's own, and every "#".
  std::size_t used = p.whole.size();
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (pattern[positions[k]] == '#') used = std::max(used, k + 1);
  }
  const bool signFits = !p.negative || (used < positions.size() && pattern[positions[used]] == '<');
  std::string out = pattern;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    char& c = out[positions[k]];
    if (p.whole.size() > positions.size() || !signFits) c = '#';
    else if (k < p.whole.size()) c = p.whole[p.whole.size() - 1 - k];
    else if (k < used) c = '0';
    else c = (p.negative && k == used) ? '-' : ' ';
  }
  return out;
}

// Back from a pattern display: literal characters must match; digit
// positions hold leading blanks (only where "<"), at most one "-" right
// before the digits, then digits.
std::optional<Decimal> readPattern(const std::string& pattern, std::string_view shown) {
  const std::string_view text = trimRight(shown);
  if (text.size() > pattern.size()) return std::nullopt;
  std::string digits;
  bool negative = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char want = pattern[i];
    const char got = i < text.size() ? text[i] : ' ';
    if (!isDigitPosition(want)) {
      if (got != want) return std::nullopt;
      continue;
    }
    const bool leading = digits.empty() && !negative;
    if (isDigit(got)) digits += got;
    else if (got == ' ' && want == '<' && leading) continue;
    else if (got == '-' && want == '<' && leading) negative = true;
    else return std::nullopt;
  }
  if (digits.empty()) return negative ? std::nullopt : std::optional(Decimal());
  return Decimal::parse((negative ? "-" : "") + digits);
}

}  // namespace

Picture::Picture(std::string_view code) : code_(code) {
  if (code.empty()) badCode(code);
  std::string_view rest = code.substr(1);
  switch (code.front()) {
    case 's': {
      kind_ = Kind::Text;
      const auto n = takeCount(rest);
      if (!n || *n == 0 || !rest.empty()) badCode(code);
      width_ = *n;
      break;
    }
    case 'n': {
      kind_ = Kind::Number;
      if (!rest.empty() && rest.front() == '-') signed_ = true, rest.remove_prefix(1);
      if (rest.size() > 1 && rest.front() == '0') leadingZeros_ = true, rest.remove_prefix(1);
      const auto n = takeCount(rest);
      if (!n || *n == 0) badCode(code);
      width_ = *n;
      if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        const auto d = takeCount(rest);
        if (!d || *d == 0 || *d >= width_ || *d > Decimal::kMaxScale) badCode(code);
        decimals_ = *d;
      }
      if (rest == "b") blankWhenZero_ = true, rest.remove_prefix(1);
      if (!rest.empty()) badCode(code);
      break;
    }
    case 'd':
    case 't': {
      kind_ = code.front() == 'd' ? Kind::Date : Kind::Time;
      const auto n = takeCount(rest);
      if (!n || *n != (kind_ == Kind::Date ? 6 : 4) || rest.empty()) badCode(code);
      const char sep = rest.front();
      if (sep != '.' && sep != '/' && sep != '-' && sep != ':') badCode(code);
      pattern_ = std::string(1, sep);
      rest.remove_prefix(1);
      if (rest == "b") blankWhenZero_ = true, rest.remove_prefix(1);
      if (!rest.empty()) badCode(code);
      width_ = kind_ == Kind::Date ? 10 : 8;
      break;
    }
    case 'p': {
      kind_ = Kind::Pattern;
      if (rest.size() < 2 || rest.back() != 'p') badCode(code);
      pattern_ = std::string(rest.substr(0, rest.size() - 1));
      if (std::none_of(pattern_.begin(), pattern_.end(), isDigitPosition)) badCode(code);
      width_ = static_cast<int>(pattern_.size());
      break;
    }
    default:
      badCode(code);
  }
}

std::string Picture::formatText(std::string_view text) const {
  switch (kind_) {
    case Kind::Text: {
      std::string out(text.substr(0, static_cast<std::size_t>(width_)));
      out.resize(static_cast<std::size_t>(width_), ' ');
      return out;
    }
    case Kind::Date: return formatDate(clampToInt32(numberInText(text).truncatedWhole()));
    case Kind::Time: return formatTime(clampToInt32(numberInText(text).truncatedWhole()));
    case Kind::Number:
    case Kind::Pattern: return formatNumber(numberInText(text));
  }
  return filled(width_, ' ');
}

std::string Picture::formatNumber(double v) const { return formatNumber(Decimal::fromDouble(v)); }

std::string Picture::formatNumber(const Decimal& v) const {
  switch (kind_) {
    case Kind::Text: return formatText(v.toString());
    case Kind::Date: return formatDate(clampToInt32(v.truncatedWhole()));
    case Kind::Time: return formatTime(clampToInt32(v.truncatedWhole()));
    case Kind::Pattern: return showInPattern(pattern_, v);
    case Kind::Number: return formatPlainNumber(v);
  }
  return filled(width_, ' ');
}

std::string Picture::formatPlainNumber(const Decimal& v) const {
  const Decimal rounded = v.roundedTo(decimals_);
  if (rounded.isZero() && blankWhenZero_) return filled(width_, ' ');
  const NumberText p(rounded);
  const auto width = static_cast<std::size_t>(width_);
  const auto decimals = static_cast<std::size_t>(decimals_);
  const std::size_t tail = decimals > 0 ? decimals + 1 : 0;
  const std::size_t whole = p.whole.size();
  if (leadingZeros_) {
    if (p.negative || whole + tail > width) return filled(width_, '#');
    std::string out(width, '0');
    writeNumber(p, decimals, false, out.data() + width);
    return out;
  }
  // A picture without a minus sign still shows one: dropping it would
  // show a different number. The separators are only an aid to reading:
  // a number that fits without them is shown so rather than lost to "#".
  // Reading back takes either form, so the totals keep adding up.
  const std::size_t sign = p.negative ? 1 : 0;
  const bool grouped = sign + whole + (whole - 1) / 3 + tail <= width;
  if (!grouped && sign + whole + tail > width) return filled(width_, '#');
  std::string out(width, ' ');
  writeNumber(p, decimals, grouped, out.data() + width);
  return out;
}

std::string Picture::formatDate(DayNumber day) const {
  if (kind_ != Kind::Date) return formatNumber(Decimal(day));
  // Day 0 is "no date": it has no calendar form, so every date picture
  // shows it as blanks (and reads blanks back as 0).
  if (day == kNoDate) return filled(width_, ' ');
  const CivilDate c = civilDate(day);
  if (day < 0 || c.year > 9999) return filled(width_, '#');
  const char sep = pattern_.front();
  std::string out(10, sep);  // dd.mm.yyyy
  writeDigits(c.day, out.data(), 2);
  writeDigits(c.month, out.data() + 3, 2);
  writeDigits(c.year, out.data() + 6, 4);
  return out;
}

std::string Picture::formatTime(ClockTime t) const {
  if (kind_ != Kind::Time) return formatNumber(Decimal(t));
  if (t == 0) return filled(width_, ' ');  // "no time"
  if (t < 0 || t > kLastClockTime) return filled(width_, '#');
  const int seconds = (t - 1) / 100;
  const char sep = pattern_.front();
  std::string out(8, sep);  // hh.mm.ss
  writeDigits(seconds / 3600, out.data(), 2);
  writeDigits(seconds / 60 % 60, out.data() + 3, 2);
  writeDigits(seconds % 60, out.data() + 6, 2);
  return out;
}

std::optional<Decimal> Picture::readNumber(std::string_view shown) const {
  if (isBlank(shown)) return Decimal();
  switch (kind_) {
    case Kind::Text: return Decimal::parse(trimBoth(shown));
    case Kind::Date: {
      const auto d = readDate(shown);
      return d ? std::optional(Decimal(*d)) : std::nullopt;
    }
    case Kind::Time: {
      const auto t = readTime(shown);
      return t ? std::optional(Decimal(*t)) : std::nullopt;
    }
    case Kind::Pattern: return readPattern(pattern_, shown);
    case Kind::Number: return readPlainNumber(shown);
  }
  return std::nullopt;
}

std::optional<Decimal> Picture::readPlainNumber(std::string_view shown) const {
  const std::string_view text = trimBoth(shown);
  if (static_cast<int>(text.size()) > width_) return std::nullopt;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative && leadingZeros_) return std::nullopt;
  const std::string_view number = text.substr(negative ? 1 : 0);
  // The text without its separators, read as a plain decimal text.
  char buffer[kLongestBody];
  std::string longer;  // a display wider than any number needs
  char* const plain = text.size() <= sizeof buffer ? buffer : (longer.resize(text.size()), longer.data());
  char* out = plain;
  if (negative) *out++ = '-';
  // The whole digits: with separators, a first group of one to three
  // digits and then groups of three (a picture of leading zeros has none).
  std::size_t i = 0, inGroup = 0;
  bool separated = false;
  for (; i < number.size() && number[i] != '.'; ++i) {
    const char c = number[i];
    if (isDigit(c)) {
      *out++ = c;
      ++inGroup;
      continue;
    }
    if (c != ',' || leadingZeros_ || inGroup == 0 || inGroup > 3 || (separated && inGroup != 3)) return std::nullopt;
    separated = true;
    inGroup = 0;
  }
  if (inGroup == 0 || (separated && inGroup != 3)) return std::nullopt;
  if (i < number.size()) {
    const std::string_view fraction = number.substr(i + 1);
    if (!allDigits(fraction) || static_cast<int>(fraction.size()) > decimals_) return std::nullopt;
    *out++ = '.';
    out = std::copy(fraction.begin(), fraction.end(), out);
  }
  return Decimal::parse(std::string_view(plain, static_cast<std::size_t>(out - plain)));
}

std::optional<DayNumber> Picture::readDate(std::string_view shown) const {
  if (isBlank(shown)) return kNoDate;
  if (kind_ != Kind::Date) {
    const auto n = readNumber(shown);
    return n ? std::optional(clampToInt32(n->truncatedWhole())) : std::nullopt;
  }
  const std::string_view text = trimBoth(shown);
  const char sep = pattern_.front();
  if (text.size() != 10 || text[2] != sep || text[5] != sep) return std::nullopt;
  const std::string_view dd = text.substr(0, 2), mm = text.substr(3, 2), yyyy = text.substr(6, 4);
  if (!allDigits(dd) || !allDigits(mm) || !allDigits(yyyy)) return std::nullopt;
  const int d = std::stoi(std::string(dd)), m = std::stoi(std::string(mm)), y = std::stoi(std::string(yyyy));
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  const DayNumber day = dayNumber(m, d, y);
  // dayNumber carries an overlong day into the next month: not a date shown.
  if (day <= 0 || civilDate(day) != CivilDate{y, m, d}) return std::nullopt;
  return day;
}

std::optional<ClockTime> Picture::readTime(std::string_view shown) const {
  if (isBlank(shown)) return ClockTime{0};
  if (kind_ != Kind::Time) {
    const auto n = readNumber(shown);
    return n ? std::optional(clampToInt32(n->truncatedWhole())) : std::nullopt;
  }
  const std::string_view text = trimBoth(shown);
  const char sep = pattern_.front();
  if (text.size() != 8 || text[2] != sep || text[5] != sep) return std::nullopt;
  const std::string_view hh = text.substr(0, 2), mi = text.substr(3, 2), ss = text.substr(6, 2);
  if (!allDigits(hh) || !allDigits(mi) || !allDigits(ss)) return std::nullopt;
  const int h = std::stoi(std::string(hh)), m = std::stoi(std::string(mi)), s = std::stoi(std::string(ss));
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  return clockTime(h, m, s);
}

std::string Picture::longestDisplay() const {
  switch (kind_) {
    case Kind::Text: return filled(width_, 'W');
    case Kind::Date: return "00" + pattern_ + "00" + pattern_ + "0000";
    case Kind::Time: return "00" + pattern_ + "00" + pattern_ + "00";
    case Kind::Pattern: {
      std::string out = pattern_;
      for (char& c : out) if (isDigitPosition(c)) c = '0';
      return out;
    }
    case Kind::Number: break;
  }
  const std::string tail = decimals_ > 0 ? "." + filled(decimals_, '9') : std::string();
  if (leadingZeros_) return filled(width_ - static_cast<int>(tail.size()), '9') + tail;
  // The most nines that still fit, with and without the sign.
  const auto widest = [&](const std::string& sign) {
    for (int digits = width_; digits > 0; --digits) {
      std::string shown = sign + withSeparators(filled(digits, '9')) + tail;
      if (static_cast<int>(shown.size()) <= width_) return shown;
    }
    return std::string();
  };
  const std::string negative = widest("-"), positive = widest("");
  return positive.size() > negative.size() ? positive : negative;
}

std::string addPictured(const Picture& picture, std::string_view total, const Decimal& value) {
  const std::optional<Decimal> current = picture.readNumber(total);
  if (!current) return std::string(total);  // overflowed: it stays as it shows
  return picture.formatNumber(*current + value);
}

}  // namespace rt
