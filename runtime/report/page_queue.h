// The page queue: one entry per finished page, in page order, each the
// page's image (a Windows metafile) as the report run keeps it: held in
// memory, or in a file of its private temporary folder once the run's
// memory bound is reached (runtime/wmf/stored_page.h). The report engine
// appends to it; the page export and the print preview read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/wmf/stored_page.h"

namespace rt {

class PageQueue {
 public:
  void free() { entries_.clear(); }
  std::size_t records() const { return entries_.size(); }
  void append(wmf::StoredPage page) { entries_.push_back(std::move(page)); }
  // A page image in a file, read when it is asked for.
  void append(const std::string& path) { entries_.push_back(wmf::StoredPage::inFile(path)); }
  // Entry p, 1..records().
  const wmf::StoredPage& image(std::size_t p) const { return entries_.at(p - 1); }
  const std::vector<wmf::StoredPage>& images() const { return entries_; }

 private:
  std::vector<wmf::StoredPage> entries_;
};

}  // namespace rt
