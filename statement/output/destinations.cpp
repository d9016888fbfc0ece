// The destinations and the replacement font of the print settings.
#include "statement/output/destinations.h"

#include "runtime/text/fixed_text.h"

namespace lnstm {
namespace {

constexpr std::int32_t kItalic = 0x1000;
constexpr std::int32_t kUnderline = 0x2000;
constexpr std::int32_t kStrikeOut = 0x4000;
constexpr std::int32_t kWeightBits = 0x0FFF;

}  // namespace

bool isDiskDestination(std::string_view destino) { return rt::sameText(destino, "Disco"); }

bool isMetaFileDestination(std::string_view destino) {
  return rt::sameText(rt::upper(destino), "METAFILE");
}

Destination destinationOf(std::string_view destino) {
  if (isDiskDestination(destino)) return Destination::Disk;
  if (isMetaFileDestination(destino)) return Destination::MetaFile;
  return Destination::Printer;
}

rt::report::Font fontFromSettings(const payroll::PrintSettings& settings) {
  rt::report::Font font;
  if (!settings.TYPEFACE.blank()) font.face = settings.TYPEFACE.str();
  if (settings.FONTSIZE >= 1) font.points = settings.FONTSIZE;
  if (const std::int32_t weight = settings.FONTSTYLE & kWeightBits; weight != 0) font.weight = weight;
  font.italic = (settings.FONTSTYLE & kItalic) != 0;
  font.underline = (settings.FONTSTYLE & kUnderline) != 0;
  font.strikeOut = (settings.FONTSTYLE & kStrikeOut) != 0;
  font.color = static_cast<std::uint32_t>(settings.FONTCOLOR) & 0x00FFFFFFu;
  return font;
}

}  // namespace lnstm
