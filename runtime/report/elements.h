// The element kinds of the report engine: how each kind of control is
// measured and drawn onto a page, and the font measure they share.
//
// Private to runtime/report. One control kind per source file:
//   text_element.cpp         fixed texts, and the box/alignment rule every
//                            text-like element follows
//   field_element.cpp        variables shown through a picture
//   page_number_element.cpp  the number of the page being printed
//   line_element.cpp         rule lines
//   font_metrics.cpp         natural sizes from the fonts' metrics
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/picture/picture.h"
#include "runtime/report/report.h"
#include "runtime/wmf/metafile.h"

namespace rt::report {

// Character height in thousandths of an inch of a font of `points` points
// (8 pt = 8/72 inch = 111).
int characterHeight(double points);

wmf::FontSpec toFontSpec(const Font& font);

// Natural widths of Windows-1252 texts in a report font, in thousandths of
// an inch, from QFontMetricsF. Needs a QGuiApplication (the host's, or the
// test's). One Qt font and its metrics per distinct font, and the widths
// kept per font and text: a report measures the same few displays over and
// over (the widest display of each picture, the fixed texts), and so do
// the reports that follow it on the same thread.
//
// "Arial" is measured through the system's font configuration, which maps
// it to the metric-compatible Liberation Sans (fonts-liberation2); the page
// images keep the face name the layout declares.
class TextMeasure {
 public:
  TextMeasure();
  ~TextMeasure();
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  double width(const Font& font, std::string_view text);
  // The width of the widest display of a picture.
  double pictureWidth(const Font& font, const Picture& picture);

 private:
  struct Measured;
  Measured& measuredFor(const Font& font);
  std::vector<std::unique_ptr<Measured>> fonts_;
};

// What a run works out once for a control and keeps for every band that
// draws it: its parsed picture, its font as a page image names it, and the
// natural width of its box. The font and the width go with the control's
// font, so a run forgets them when a font is replaced.
struct ControlFacts {
  std::optional<Picture> picture;
  std::optional<wmf::FontSpec> fontSpec;
  std::optional<double> naturalWidth;
  void forgetFont() {
    fontSpec.reset();
    naturalWidth.reset();
  }
};

// Where a band's controls are drawn: the band's top-left corner on the page.
struct ElementContext {
  int originX = 0;
  int originY = 0;
  const Font& font;          // the control's resolved font
  int pageNumber = 1;        // the page being printed
  TextMeasure* measure = nullptr;
  ControlFacts* facts = nullptr;  // the run's for this control; none: worked out each time
};

// What a natural-size box is as wide as: a text, or the widest display of
// a picture. Measured only when the alignment needs the box's width.
struct Widest {
  std::string_view text;
  const Picture* picture = nullptr;
};

// Places one text run for a control: `shown` is what it prints, `widest`
// the text whose width is the natural box width. Right alignment ends the
// text `inset` inside the right edge of the box; centring centres it in
// the box (a symmetric inset does not move the centre). A shown text that
// is empty or all blank draws nothing. The run takes `shown` as it is.
void placeText(const Control& control, const ElementContext& ctx, std::string shown, Widest widest,
               wmf::Page& page);

// The control's picture: the run's parsed one, or else parsed into `own`.
// Inline: every field asks for it each time its band prints.
inline const Picture& pictureOf(const Control& control, const ElementContext& ctx, std::optional<Picture>& own) {
  std::optional<Picture>& parsed = ctx.facts ? ctx.facts->picture : own;
  if (!parsed) parsed.emplace(control.picture);
  return *parsed;
}

void drawTextElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawFieldElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawPageNumberElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawLineElement(const Control& control, const ElementContext& ctx, wmf::Page& page);

// What a Field control shows for a value through its picture (exposed for
// the tests of the value rules).
std::string fieldDisplay(const std::string& pictureCode, const Value& value);
std::string fieldDisplay(const Picture& picture, const Value& value);

}  // namespace rt::report
