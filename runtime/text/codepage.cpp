// Windows-1252 <-> UTF-8 through iconv (see codepage.h). Bytes or
// characters that the other side cannot hold are replaced, one by one, so a
// conversion never fails and never loses the text around them.
#include "runtime/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace rt {

namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter openConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  return Converter(cd);
}

// Length of the well-formed UTF-8 sequence at the start of s, 0 if there is
// none there.
std::size_t utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) len = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;        // no overlong forms
    else if (lead == 0xED) hi = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    else if (lead == 0xF4) hi = 0x8F;   // not beyond U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return len;
}

// Runs the whole input through the converter. At each place iconv refuses,
// `replace` appends the replacement and returns how many input bytes it
// stands for.
template <class Replace>
std::string convert(const Converter& cd, std::string_view in, Replace replace) {
  std::string out;
  out.reserve(in.size() * 2);
  char buffer[1024];
  char* src = const_cast<char*>(in.data());  // iconv's signature; it does not write the input
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: the bytes at src cannot be converted.
    const std::size_t skipped = std::min(srcLeft, replace(std::string_view(src, srcLeft), out));
    src += skipped;
    srcLeft -= skipped;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  return out;
}

bool isAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Each thread keeps its two converters: the data library converts every
// field of every row, and opening a converter costs far more than using it.
const Converter& converterTo(const char* to, const char* from, Converter& slot) {
  if (!slot) slot = openConverter(to, from);
  iconv(slot.get(), nullptr, nullptr, nullptr, nullptr);  // the initial state
  return slot;
}

}  // namespace

// ASCII reads the same in both, so it needs no converter at all.
std::string toUtf8(std::string_view cp1252) {
  if (isAscii(cp1252)) return std::string(cp1252);
  thread_local Converter slot;
  const Converter& cd = converterTo("UTF-8", "WINDOWS-1252", slot);
  return convert(cd, cp1252, [](std::string_view, std::string& out) -> std::size_t {
    out += "\xEF\xBF\xBD";  // U+FFFD for a byte that Windows-1252 leaves undefined
    return 1;
  });
}

std::string fromUtf8(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  thread_local Converter slot;
  const Converter& cd = converterTo("WINDOWS-1252", "UTF-8", slot);
  return convert(cd, utf8, [](std::string_view rest, std::string& out) -> std::size_t {
    out += '?';
    // A whole character that Windows-1252 lacks is one '?'; a malformed
    // byte is one '?' each.
    const std::size_t len = utf8SequenceLength(rest);
    return len > 0 ? len : 1;
  });
}

}  // namespace rt
