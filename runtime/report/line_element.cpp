// Rule lines: from the control's top-left corner across its width and
// down its height (a height of 0 is a horizontal rule), in the thinnest
// pen and the default colour.
#include "runtime/report/elements.h"

namespace rt::report {

void drawLineElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  wmf::Line line;
  line.x1 = ctx.originX + control.x;
  line.y1 = ctx.originY + control.y;
  line.x2 = line.x1 + (control.width > 0 ? control.width : 0);
  line.y2 = line.y1 + (control.height > 0 ? control.height : 0);
  line.width = 0;
  line.color = 0;  // a rule has no colour of its own: the default, black
  page.lines.push_back(line);
}

}  // namespace rt::report
