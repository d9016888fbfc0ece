// Pictured texts typed or stored anywhere: reading back never crashes, and
// a number read is shown and read again as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/picture/picture.h"

namespace {

const char* const kCodes[] = {"n5",  "n9",    "n11",   "n11b", "n12b", "n13b", "n-11b", "n-12b",
                              "n03", "n5.2",  "n6.2",  "d6.",  "d6.b", "t4.",  "pPagina <<<#p"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const rt::Picture picture(kCodes[data[0] % std::size(kCodes)]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (picture.kind()) {
    case rt::Picture::Kind::Number:
    case rt::Picture::Kind::Pattern:
      if (const auto value = picture.readNumber(text)) {
        const std::string shown = picture.formatNumber(*value);
        const auto back = picture.readNumber(shown);
        // A value too wide shows "#" and does not read; any other reads as itself.
        if (back && !(*back == value->roundedTo(2))) std::abort();
      }
      break;
    case rt::Picture::Kind::Date:
      if (const auto day = picture.readDate(text)) {
        if (picture.readDate(picture.formatDate(*day)) != day) std::abort();
      }
      break;
    case rt::Picture::Kind::Time:
      if (const auto t = picture.readTime(text)) {
        if (picture.readTime(picture.formatTime(*t)) != t) std::abort();
      }
      break;
    case rt::Picture::Kind::Text:
      break;
  }
  return 0;
}
