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

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/report/report.h"
#include "runtime/wmf/metafile.h"

namespace rt::report {

// Character height in thousandths of an inch of a font of `points` points
// (8 pt = 8/72 inch = 111).
int characterHeight(double points);

wmf::FontSpec toFontSpec(const Font& font);

// Natural widths of Windows-1252 texts in a report font, in thousandths of
// an inch, from QFontMetricsF. Needs a QGuiApplication (the host's, or the
// test's). Widths are cached per font and text: a report measures the same
// few displays over and over.
//
// "Arial" is measured through the system's font configuration, which maps
// it to the metric-compatible Liberation Sans (fonts-liberation2); the page
// images keep the face name the layout declares.
class TextMeasure {
 public:
  double width(const Font& font, std::string_view text);

 private:
  std::map<std::pair<std::string, std::string>, double> cache_;  // (font key, text)
};

// Where a band's controls are drawn: the band's top-left corner on the page.
struct ElementContext {
  int originX = 0;
  int originY = 0;
  Font font;                 // the control's resolved font
  int pageNumber = 1;        // the page being printed
  TextMeasure* measure = nullptr;
};

// Places one text run for a control: `shown` is what it prints, `widest`
// the text whose width is the natural box width. Right alignment ends the
// text `inset` inside the right edge of the box; centring centres it in
// the box (a symmetric inset does not move the centre). A shown text that
// is empty or all blank draws nothing.
void placeText(const Control& control, const ElementContext& ctx, const std::string& shown,
               std::string_view widest, wmf::Page& page);

void drawTextElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawFieldElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawPageNumberElement(const Control& control, const ElementContext& ctx, wmf::Page& page);
void drawLineElement(const Control& control, const ElementContext& ctx, wmf::Page& page);

// What a Field control shows for a value through its picture (exposed for
// the tests of the value rules).
std::string fieldDisplay(const std::string& pictureCode, const Value& value);

}  // namespace rt::report
