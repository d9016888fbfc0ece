// Conversion between the Windows-1252 bytes held in memory and UTF-8, used
// only at the edges: the database, the screen, the page images' readers.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// Windows-1252 to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD.
std::string toUtf8(std::string_view cp1252);

// UTF-8 to Windows-1252. A character that Windows-1252 cannot hold becomes
// '?'; malformed UTF-8 bytes become '?' as well. Never throws.
std::string fromUtf8(std::string_view utf8);

}  // namespace rt
