// The steps of each destination and the replacement font of the print
// settings.
#include "statement/output/destinations.h"

namespace lnstm {

DestinationSteps stepsOf(payroll::Destination destination) {
  using payroll::Destination;
  // No default: a destination added to the type and not here is a
  // compiler warning (-Wswitch, part of -Wall), and builds are kept free
  // of warnings.
  switch (destination) {
    case Destination::Printer: return {};
    case Destination::Disk: return {.printsIntoFile = true};
    case Destination::MetaFile: return {.exportsPages = true};
  }
  return {};
}

rt::report::Font fontFromSettings(const payroll::PrintSettings& settings, const rt::report::Font& own) {
  using Style = payroll::PrintSettings;
  rt::report::Font font = own;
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
