// The report as data: its numbered items, its geometry and how many detail
// bands its pages hold.
//
// The numbered items are what the run time addresses one by one by number
// (the font replacement of the print settings): every band and control that
// carries a field label, in layout order, a band before its controls.
#include "runtime/report/report.h"

#include <algorithm>
#include <limits>

namespace rt::report {

std::vector<ItemRef> numberedItems(const Report& report) {
  std::vector<ItemRef> items;
  for (std::size_t b = 0; b < report.bands.size(); ++b) {
    const Band& band = report.bands[b];
    if (!band.label.empty()) items.push_back({b, std::nullopt});
    for (std::size_t c = 0; c < band.controls.size(); ++c)
      if (!band.controls[c].label.empty()) items.push_back({b, c});
  }
  return items;
}

Geometry geometryOf(const Report& report) {
  Geometry g;
  g.paperType = report.paperType, g.paperWidth = report.paperWidth, g.paperHeight = report.paperHeight;
  g.detailX = report.detailX, g.detailY = report.detailY;
  g.detailWidth = report.detailWidth, g.detailHeight = report.detailHeight;
  for (const Band& band : report.bands) {
    if (band.kind == Band::Kind::Detail) {
      g.firstDetailHeight = band.height;
      break;
    }
  }
  return g;
}

// The same rule as the run's (layout_engine.cpp): a band fits while its
// foot stays within the detail area's.
int detailCapacity(const Report& report, int bandHeight, int used) {
  if (bandHeight <= 0) return std::numeric_limits<int>::max();
  const int fitting = std::max(0, report.detailHeight - used) / bandHeight;
  return used <= 0 ? std::max(1, fitting) : fitting;
}

}  // namespace rt::report
