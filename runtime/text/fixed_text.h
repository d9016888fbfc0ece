// Fixed-width texts: STRING(n) and CSTRING(n).
//
// Owns the two text field types that every record, queue row and local
// field is made of, and the comparison rules the whole system shares:
// trailing blanks never matter, case does unless both sides are upper-cased
// first. Texts hold Windows-1252 bytes; conversion to UTF-8 is done only at
// the edges (runtime/text/codepage.h).
//
// Both types have alignment 1 and no padding, so a record made of them lies
// at exactly the offsets of its declaration.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

// The text without its trailing blanks.
constexpr std::string_view trimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Empty or only blanks.
constexpr bool isBlank(std::string_view s) { return trimRight(s).empty(); }

// Text comparison of the system: trailing blanks are ignored, bytes compare
// unsigned (so Windows-1252 letters sort after ASCII). The shorter text
// compares as if filled with blanks to the longer one's length, so "a\t"
// sorts before "a" (a tab is below a blank).
int compareText(std::string_view a, std::string_view b);
inline bool sameText(std::string_view a, std::string_view b) { return compareText(a, b) == 0; }

// Upper case of a Windows-1252 text (ASCII and the accented letters).
std::string upper(std::string_view s);

// STRING(N): exactly N characters, blank-filled. Assignment cuts a longer
// value to N characters.
template <std::size_t N>
struct String {
  static_assert(N > 0);
  static constexpr std::size_t width = N;
  char data[N];

  String() { clear(); }
  String(std::string_view s) { assign(s); }  // NOLINT: texts convert freely
  String(const char* s) { assign(s); }        // NOLINT
  String& operator=(std::string_view s) { assign(s); return *this; }
  String& operator=(const char* s) { assign(s); return *this; }

  void assign(std::string_view s) {
    const std::size_t n = std::min(s.size(), N);
    std::memmove(data, s.data(), n);
    std::memset(data + n, ' ', N - n);
  }
  void clear() { std::memset(data, ' ', N); }

  std::string_view view() const { return {data, N}; }
  std::string_view trimmed() const { return trimRight(view()); }
  std::string str() const { return std::string(trimmed()); }
  bool blank() const { return isBlank(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  bool operator==(std::string_view other) const { return sameText(view(), other); }
};

// CSTRING(N): N bytes holding at most N-1 characters and a zero byte.
// Assignment cuts a longer value to N-1 characters. Cleared, it is empty.
template <std::size_t N>
struct CString {
  static_assert(N > 1);
  static constexpr std::size_t width = N;
  static constexpr std::size_t capacity = N - 1;
  char data[N];

  CString() { clear(); }
  CString(std::string_view s) { assign(s); }  // NOLINT: texts convert freely
  CString(const char* s) { assign(s); }        // NOLINT
  CString& operator=(std::string_view s) { assign(s); return *this; }
  CString& operator=(const char* s) { assign(s); return *this; }

  void assign(std::string_view s) {
    // A zero byte inside the value ends the text, as it would in storage.
    const std::size_t len = std::min(s.size(), capacity);
    const char* nul = static_cast<const char*>(std::memchr(s.data(), 0, len));
    const std::size_t n = nul ? static_cast<std::size_t>(nul - s.data()) : len;
    std::memmove(data, s.data(), n);
    std::memset(data + n, 0, N - n);
  }
  void clear() { std::memset(data, 0, N); }

  std::string_view view() const {
    const char* nul = static_cast<const char*>(std::memchr(data, 0, N));
    return {data, nul ? static_cast<std::size_t>(nul - data) : capacity};
  }
  std::string_view trimmed() const { return trimRight(view()); }
  std::string str() const { return std::string(trimmed()); }
  bool blank() const { return isBlank(view()); }
  operator std::string_view() const { return view(); }  // NOLINT

  bool operator==(std::string_view other) const { return sameText(view(), other); }
};

}  // namespace rt
