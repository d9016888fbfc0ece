// Fixed texts, and the rule that places every text-like element in its box.
//
// A control's box starts at its x; its width is the layout's, or for a
// natural-size control the natural width of its widest display. The text
// run carries the alignment to the page image, whose reader aligns the
// text on the reference point computed here.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "runtime/report/elements.h"

namespace rt::report {

namespace {

double naturalWidth(const ElementContext& ctx, Widest widest) {
  if (!ctx.measure) return 0.0;
  if (widest.picture) return ctx.measure->pictureWidth(ctx.font, *widest.picture);
  return ctx.measure->width(ctx.font, widest.text);
}

// A control's widest display is the same every time it is drawn (its
// text, or its picture's widest display, in its font): measured once.
double boxWidth(const Control& control, const ElementContext& ctx, Widest widest) {
  if (control.width >= 0) return control.width;
  if (!ctx.facts) return naturalWidth(ctx, widest);
  if (!ctx.facts->naturalWidth) ctx.facts->naturalWidth = naturalWidth(ctx, widest);
  return *ctx.facts->naturalWidth;
}

// The run's font: the control's facts hold it once made; without facts it
// is made into `own`.
const wmf::FontSpec& fontSpecOf(const ElementContext& ctx, std::optional<wmf::FontSpec>& own) {
  std::optional<wmf::FontSpec>& made = ctx.facts ? ctx.facts->fontSpec : own;
  if (!made) made = toFontSpec(ctx.font);
  return *made;
}

// The run's reference point and the alignment it carries (see above).
std::pair<int, wmf::HAlign> anchorOf(const Control& control, const ElementContext& ctx, Widest widest) {
  // The box's left edge is whole: only a point worked out from its width
  // needs rounding.
  const int leftEdge = ctx.originX + control.x;
  const double left = leftEdge;
  switch (control.align) {
    case Align::Left: return {leftEdge, wmf::HAlign::Left};
    case Align::Right:
      return {static_cast<int>(std::lround(left + boxWidth(control, ctx, widest) - control.inset)), wmf::HAlign::Right};
    case Align::Center:
      return {static_cast<int>(std::lround(left + boxWidth(control, ctx, widest) / 2.0)), wmf::HAlign::Center};
  }
  return {leftEdge, wmf::HAlign::Left};
}

}  // namespace

void placeText(const Control& control, const ElementContext& ctx, std::string shown, Widest widest,
               wmf::Page& page) {
  if (isBlank(shown)) return;
  std::optional<wmf::FontSpec> own;
  const wmf::FontSpec& font = fontSpecOf(ctx, own);
  const auto [x, align] = anchorOf(control, ctx, widest);
  // Made in its place on the page: the text moved in, the font copied once.
  page.texts.emplace_back(x, ctx.originY + control.y, std::move(shown), font, align);
}

void drawTextElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  // Fixed texts print as stored, trailing blanks included: they move a
  // right-aligned text's visible end, as the layout intends ("Deudor ").
  placeText(control, ctx, control.text, Widest{control.text}, page);
}

}  // namespace rt::report
