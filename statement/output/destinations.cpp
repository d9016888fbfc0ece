// The destinations and the replacement font of the print settings.
#include "statement/output/destinations.h"

#include "runtime/text/fixed_text.h"

namespace lnstm {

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
  using Style = payroll::PrintSettings;
  rt::report::Font font;
  if (!settings.TYPEFACE.blank()) font.face = settings.TYPEFACE.str();
  if (settings.FONTSIZE >= 1) font.points = settings.FONTSIZE;
  if (const std::int32_t weight = settings.FONTSTYLE & Style::kFontWeightBits; weight != 0) font.weight = weight;
  font.italic = (settings.FONTSTYLE & Style::kFontItalic) != 0;
  font.underline = (settings.FONTSTYLE & Style::kFontUnderline) != 0;
  font.strikeOut = (settings.FONTSTYLE & Style::kFontStrikeOut) != 0;
  font.color = static_cast<std::uint32_t>(settings.FONTCOLOR) & 0x00FFFFFFu;
  return font;
}

}  // namespace lnstm
