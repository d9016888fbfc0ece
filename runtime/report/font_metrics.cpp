// Natural sizes of report texts, from the fonts' own metrics.
//
// The layout measures in thousandths of an inch. A font of P points has a
// character height of P/72 inch; the text is measured with a Qt font whose
// pixel is one thousandth of an inch, scaled up for sub-unit precision and
// without hinting, so the widths do not depend on the screen. Kerning stays
// on, as the page images are drawn with it: a right-aligned text of natural
// size then begins exactly at its control's left edge.
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include "runtime/report/elements.h"
#include "runtime/text/codepage.h"

namespace rt::report {

namespace {

// Measuring at 16 times the size keeps the fractions that whole pixels lose.
constexpr int kMeasureScale = 16;

std::string fontKey(const Font& font) {
  return font.face + '|' + std::to_string(font.points) + '|' + std::to_string(font.weight) + '|' +
         (font.italic ? "i" : "");
}

QFont measuringFont(const Font& font) {
  QFont f(QString::fromStdString(toUtf8(font.face)));
  f.setPixelSize(characterHeight(font.points) * kMeasureScale);
  f.setWeight(static_cast<QFont::Weight>(font.weight));
  f.setItalic(font.italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace

int characterHeight(double points) { return static_cast<int>(std::lround(points * 1000.0 / 72.0)); }

wmf::FontSpec toFontSpec(const Font& font) {
  wmf::FontSpec pageFont;
  pageFont.face = font.face;
  pageFont.height = characterHeight(font.points);
  pageFont.weight = font.weight;
  pageFont.italic = font.italic;
  pageFont.underline = font.underline;
  pageFont.strikeOut = font.strikeOut;
  // Only 0x00BBGGRR is a colour; anything with the high byte set (such as
  // -1, "no colour chosen") prints in the default colour.
  pageFont.color = (font.color & 0xFF000000u) ? 0u : font.color;
  return pageFont;
}

double TextMeasure::width(const Font& font, std::string_view text) {
  auto key = std::make_pair(fontKey(font), std::string(text));
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  const QFontMetricsF metrics(measuringFont(font));
  const double w = metrics.horizontalAdvance(QString::fromStdString(toUtf8(text))) / kMeasureScale;
  cache_.emplace(std::move(key), w);
  return w;
}

}  // namespace rt::report
