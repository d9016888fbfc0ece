// The page number: the number of the page being printed, through the
// control's pattern picture ("pPagina <<<#p").
#include <optional>

#include "runtime/picture/picture.h"
#include "runtime/report/elements.h"

namespace rt::report {

void drawPageNumberElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  std::optional<Picture> own;
  const Picture& picture = pictureOf(control, ctx, own);
  std::string shown = picture.formatNumber(Decimal(ctx.pageNumber));
  shown.resize(trimRight(shown).size());
  placeText(control, ctx, std::move(shown), Widest{{}, &picture}, page);
}

}  // namespace rt::report
