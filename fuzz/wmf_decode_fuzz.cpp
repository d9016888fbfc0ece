// Page images from anywhere: the reader answers every input with a page or
// a FormatError, and a page it reads survives writing and reading again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/wmf/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rt::wmf::Page page;
  try {
    page = rt::wmf::decode(std::span<const unsigned char>(data, size));
  } catch (const rt::wmf::FormatError&) {
    return 0;
  }
  std::vector<unsigned char> again;
  try {
    again = rt::wmf::encode(page);
  } catch (const rt::wmf::EncodeError&) {
    return 0;  // read from a file we would not write (a longer face name, say)
  }
  if (!(rt::wmf::decode(again) == page)) std::abort();
  return 0;
}
