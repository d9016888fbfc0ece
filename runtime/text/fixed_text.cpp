// Comparison and case rules of the fixed-width texts (see fixed_text.h).
#include "runtime/text/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace rt {

namespace {

unsigned char byteAt(std::string_view s, std::size_t i) {
  // Past its end a text reads as blanks: that is what makes trailing blanks
  // never matter, whichever side is longer.
  return i < s.size() ? static_cast<unsigned char>(s[i]) : static_cast<unsigned char>(' ');
}

// Windows-1252 lower-case letter to its upper case; other bytes unchanged.
unsigned char upperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - ('a' - 'A'));
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);  // à..þ, not ÷
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
  // The bytes both have, compared unsigned at once; then the longer one's
  // tail against the blanks the shorter one reads as.
  const std::size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    if (const int order = std::memcmp(a.data(), b.data(), common); order != 0) return order < 0 ? -1 : 1;
  }
  const bool aLonger = a.size() > b.size();
  const std::string_view tail = (aLonger ? a : b).substr(common);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const unsigned char x = byteAt(tail, i);
    if (x != ' ') return (x > ' ') == aLonger ? 1 : -1;
  }
  return 0;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace rt
