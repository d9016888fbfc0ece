// The page images that the preview has read, kept for a few pages only so
// that a long statement costs the memory of the pages in view.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "runtime/wmf/metafile.h"
#include "runtime/wmf/stored_page.h"

namespace rt {

// One page as read: its model, or why it could not be read.
struct PageImage {
  std::optional<wmf::Page> page;
  std::string error;  // UTF-8, empty when the page was read
};

class PageImageCache {
 public:
  static constexpr std::size_t kDefaultCapacity = 4;

  explicit PageImageCache(std::vector<wmf::StoredPage> images,
                          std::size_t capacity = kDefaultCapacity);

  std::size_t pageCount() const { return images_.size(); }
  // Page n (1..pageCount()), read from its image when it is not held. The
  // reference holds until the next call.
  const PageImage& page(std::size_t n);
  // Page n without keeping it: a held page is shared, another is read and
  // let go. A pass over many pages (the thumbnails) so leaves the pages in
  // view held.
  PageImage pageOnce(std::size_t n);
  // Holds up to `capacity` pages from now on (never fewer than one): the
  // view keeps every page it shows at once, many at a small zoom.
  void setCapacity(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }
  // Images read so far, for the tests of the cache's bound.
  std::size_t reads() const { return reads_; }
  std::size_t held() const { return held_.size(); }

 private:
  struct Entry {
    std::size_t number;
    PageImage image;
  };

  PageImage read(std::size_t n);
  const PageImage* held(std::size_t n);

  std::vector<wmf::StoredPage> images_;
  std::size_t capacity_;
  std::list<Entry> held_;  // most recently used first
  std::size_t reads_ = 0;
};

}  // namespace rt
