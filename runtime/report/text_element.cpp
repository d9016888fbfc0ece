// Fixed texts, and the rule that places every text-like element in its box.
//
// A control's box starts at its x; its width is the layout's, or for a
// natural-size control the natural width of its widest display. The text
// run carries the alignment to the page image, whose reader aligns the
// text on the reference point computed here.
#include <cmath>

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

wmf::FontSpec fontSpecOf(const ElementContext& ctx) {
  if (!ctx.facts) return toFontSpec(ctx.font);
  if (!ctx.facts->fontSpec) ctx.facts->fontSpec = toFontSpec(ctx.font);
  return *ctx.facts->fontSpec;
}

}  // namespace

void placeText(const Control& control, const ElementContext& ctx, const std::string& shown, Widest widest,
               wmf::Page& page) {
  if (isBlank(shown)) return;
  wmf::TextRun run;
  run.y = ctx.originY + control.y;
  run.text = shown;
  run.font = fontSpecOf(ctx);
  const double left = ctx.originX + control.x;
  switch (control.align) {
    case Align::Left:
      run.align = wmf::HAlign::Left;
      run.x = static_cast<int>(std::lround(left));
      break;
    case Align::Right:
      run.align = wmf::HAlign::Right;
      run.x = static_cast<int>(std::lround(left + boxWidth(control, ctx, widest) - control.inset));
      break;
    case Align::Center:
      run.align = wmf::HAlign::Center;
      run.x = static_cast<int>(std::lround(left + boxWidth(control, ctx, widest) / 2.0));
      break;
  }
  page.texts.push_back(std::move(run));
}

void drawTextElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  // Fixed texts print as stored, trailing blanks included: they move a
  // right-aligned text's visible end, as the layout intends ("Deudor ").
  placeText(control, ctx, control.text, Widest{control.text}, page);
}

}  // namespace rt::report
