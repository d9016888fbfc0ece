// The page queue: one entry per finished page, in page order, each the path
// of the page's image file (a Windows metafile in a private temporary
// folder). The report engine appends to it; the page export and the print
// preview read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/text/fixed_text.h"

namespace rt {

struct PageEntry {
  String<256> FILENAME;  // path of the page image, blank-filled
};

class PageQueue : public PageEntry {
 public:
  void free() { entries_.clear(); }
  std::size_t records() const { return entries_.size(); }
  // Loads entry p (1..records()) into the buffer; false when there is none.
  bool get(std::size_t p) {
    if (p < 1 || p > entries_.size()) return false;
    static_cast<PageEntry&>(*this) = entries_[p - 1];
    return true;
  }
  void append(const std::string& path) {
    PageEntry e;
    e.FILENAME = path;
    entries_.push_back(e);
  }
  std::string path(std::size_t p) const { return entries_.at(p - 1).FILENAME.str(); }

 private:
  std::vector<PageEntry> entries_;
};

}  // namespace rt
