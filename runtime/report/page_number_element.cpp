// The page number: the number of the page being printed, through the
// control's pattern picture ("pPagina <<<#p").
#include <optional>

#include "runtime/picture/picture.h"
#include "runtime/report/elements.h"

namespace rt::report {

void drawPageNumberElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  std::optional<Picture> own;
  const Picture& picture = pictureOf(control, ctx, own);
  const std::string shown(trimRight(picture.formatNumber(Decimal(ctx.pageNumber))));
  placeText(control, ctx, shown, Widest{{}, &picture}, page);
}

}  // namespace rt::report
