// Where the pages of the preview lie: one column of pages, top to bottom,
// a margin around each, every page centred on the widest. Sizes are in
// inches until a page is read; positions are pixels at a given zoom.
#pragma once

#include <QSizeF>

#include <cstddef>
#include <vector>

namespace rt {

class PageColumn {
 public:
  // `count` pages, all taken to be of `assumed` size until told otherwise.
  PageColumn(std::size_t count, QSizeF assumed, double marginPixels);

  int count() const { return static_cast<int>(sizes_.size()); }
  // Page n is 1-based throughout.
  QSizeF inches(int n) const { return sizes_[index(n)]; }
  // Records the size page n really has; false when it was already so.
  bool setInches(int n, QSizeF size);
  QSizeF largest() const { return largest_; }  // the widest and the tallest
  double margin() const { return margin_; }

  // Geometry at `ppi` pixels per inch, from the column's top left corner.
  double top(int n, double ppi) const;
  double left(int n, double ppi) const;
  double width(double ppi) const;
  double height(double ppi) const;
  // The page whose band (the page and the margin above it) holds y; the
  // first or last page for y above or below the column.
  int pageAt(double y, double ppi) const;

 private:
  std::size_t index(int n) const { return static_cast<std::size_t>(n - 1); }
  void sum();

  std::vector<QSizeF> sizes_;
  std::vector<double> above_;  // inches of the pages above page n (index n-1); one more at the end
  QSizeF largest_;
  double margin_;
};

}  // namespace rt
