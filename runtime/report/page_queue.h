// The page queue: one entry per finished page, in page order, each the
// page's image (a Windows metafile) as the report run keeps it: held in
// memory, or in a file of its private temporary folder once the run's
// memory bound is reached (runtime/wmf/stored_page.h). The report engine
// appends to it; the page export and the print preview read it. A watcher,
// when one is set, is told of each page as it is appended, so that a page
// can go on its way (the page export writes it) while the report is still
// being laid out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "runtime/wmf/stored_page.h"

namespace rt {

class PageQueue {
 public:
  using Watcher = std::function<void(const wmf::StoredPage&)>;

  void free() { entries_.clear(); }
  std::size_t records() const { return entries_.size(); }
  void append(wmf::StoredPage page) {
    entries_.push_back(std::move(page));
    if (watcher_) watcher_(entries_.back());
  }
  // A page image in a file, read when it is asked for.
  void append(const std::string& path) { append(wmf::StoredPage::inFile(path)); }
  // Told of every page appended from now on; an empty watcher stops it.
  void watch(Watcher watcher) { watcher_ = std::move(watcher); }
  // Entry p, 1..records().
  const wmf::StoredPage& image(std::size_t p) const { return entries_.at(p - 1); }
  const std::vector<wmf::StoredPage>& images() const { return entries_; }

 private:
  std::vector<wmf::StoredPage> entries_;
  Watcher watcher_;
};

}  // namespace rt
