// Natural sizes of report texts, from the fonts' own metrics.
//
// The layout measures in thousandths of an inch. A font of P points has a
// character height of P/72 inch; the text is measured with a Qt font whose
// pixel is one thousandth of an inch, scaled up for sub-unit precision and
// without hinting, so the widths do not depend on the screen. Kerning stays
// on, as the page images are drawn with it: a right-aligned text of natural
// size then begins exactly at its control's left edge.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include "runtime/report/elements.h"
#include "runtime/text/codepage.h"

namespace rt::report {

namespace {

// Measuring at 16 times the size keeps the fractions that whole pixels lose.
constexpr int kMeasureScale = 16;

QFont measuringFont(const Font& font) {
  QFont f(QString::fromStdString(toUtf8(font.face)));
  f.setPixelSize(characterHeight(font.points) * kMeasureScale);
  f.setWeight(static_cast<QFont::Weight>(font.weight));
  f.setItalic(font.italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Two report fonts measure alike when they make the same measuring font.
bool measuresAlike(const Font& a, const Font& b) {
  return a.face == b.face && characterHeight(a.points) == characterHeight(b.points) && a.weight == b.weight &&
         a.italic == b.italic;
}

// What makes the measuring font, as a key.
using MeasuringKey = std::tuple<std::string, int, int, bool>;
MeasuringKey measuringKeyOf(const Font& font) {
  return {font.face, characterHeight(font.points), font.weight, font.italic};
}

using Widths = std::map<std::string, double, std::less<>>;  // by text

// The widths measured on this thread, kept from one report to the next:
// the reports of a run of statements measure the same fixed texts and
// picture displays, and each measurement takes Qt's font database lock,
// which every thread printing at once would wait for. They are Qt's
// widths, only kept: a text measures the same whatever was measured
// before. Numbers alone, so that they may outlive the application object.
Widths& widthsOnThisThread(const Font& font) {
  thread_local std::map<MeasuringKey, Widths> kept;
  return kept[measuringKeyOf(font)];
}

// At most this many texts kept per font and thread (a few hundred bytes
// each), so that a long run's memory stays flat.
constexpr std::size_t kKeptWidths = 4096;

}  // namespace

struct TextMeasure::Measured {
  explicit Measured(const Font& f) : font(f), metrics(measuringFont(f)), widths(widthsOnThisThread(f)) {}
  Font font;
  QFontMetricsF metrics;
  Widths& widths;
  std::map<std::string, double, std::less<>> pictures;  // by picture code

  double width(std::string_view text) {
    if (auto it = widths.find(text); it != widths.end()) return it->second;
    const double w = metrics.horizontalAdvance(QString::fromStdString(toUtf8(text))) / kMeasureScale;
    if (widths.size() >= kKeptWidths) widths.clear();
    widths.emplace(std::string(text), w);
    return w;
  }
};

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

TextMeasure::TextMeasure() = default;
TextMeasure::~TextMeasure() = default;

TextMeasure::Measured& TextMeasure::measuredFor(const Font& font) {
  for (const auto& m : fonts_)
    if (measuresAlike(m->font, font)) return *m;
  fonts_.push_back(std::make_unique<Measured>(font));
  return *fonts_.back();
}

double TextMeasure::width(const Font& font, std::string_view text) { return measuredFor(font).width(text); }

double TextMeasure::pictureWidth(const Font& font, const Picture& picture) {
  Measured& m = measuredFor(font);
  if (auto it = m.pictures.find(picture.code()); it != m.pictures.end()) return it->second;
  const double w = m.width(picture.longestDisplay());
  m.pictures.emplace(picture.code(), w);
  return w;
}

}  // namespace rt::report
