// The preview's column of pages: sizes, the running height above each page,
// and the page at a height.
#include "runtime/preview/page_column.h"

#include <algorithm>

namespace rt {

PageColumn::PageColumn(std::size_t count, QSizeF assumed, double marginPixels)
    : sizes_(count, assumed), margin_(marginPixels) {
  sum();
}

bool PageColumn::setInches(int n, QSizeF size) {
  if (n < 1 || n > count() || size.width() <= 0 || size.height() <= 0 || sizes_[index(n)] == size)
    return false;
  sizes_[index(n)] = size;
  sum();
  return true;
}

void PageColumn::sum() {
  above_.assign(sizes_.size() + 1, 0.0);
  largest_ = QSizeF(0, 0);
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    above_[i + 1] = above_[i] + sizes_[i].height();
    largest_ = largest_.expandedTo(sizes_[i]);
  }
}

double PageColumn::top(int n, double ppi) const {
  return margin_ * n + above_[index(n)] * ppi;
}

double PageColumn::left(int n, double ppi) const {
  return margin_ + (largest_.width() - sizes_[index(n)].width()) * ppi / 2;
}

double PageColumn::width(double ppi) const { return 2 * margin_ + largest_.width() * ppi; }

double PageColumn::height(double ppi) const {
  return margin_ * (count() + 1) + above_.back() * ppi;
}

int PageColumn::pageAt(double y, double ppi) const {
  if (sizes_.empty()) return 0;
  // Band n starts at the top of the margin above page n.
  int low = 1, high = count();
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (top(mid, ppi) - margin_ <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

}  // namespace rt
