// Reading page images on demand, and the small most-recently-used set of
// pages the preview keeps.
#include "runtime/preview/page_image_cache.h"

#include <exception>

namespace rt {

PageImageCache::PageImageCache(std::vector<wmf::StoredPage> images, std::size_t capacity)
    : images_(std::move(images)), capacity_(capacity == 0 ? 1 : capacity) {}

const PageImage* PageImageCache::held(std::size_t n) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->number == n) {
      held_.splice(held_.begin(), held_, it);
      return &held_.front().image;
    }
  }
  return nullptr;
}

const PageImage& PageImageCache::page(std::size_t n) {
  if (const PageImage* image = held(n)) return *image;
  held_.push_front(Entry{n, read(n)});
  if (held_.size() > capacity_) held_.pop_back();
  return held_.front().image;
}

PageImage PageImageCache::pageOnce(std::size_t n) {
  if (const PageImage* image = held(n)) return *image;
  return read(n);
}

void PageImageCache::setCapacity(std::size_t capacity) {
  capacity_ = capacity == 0 ? 1 : capacity;
  while (held_.size() > capacity_) held_.pop_back();
}

// A page that cannot be read is answered with the reason, to be shown in
// its place: one bad page never ends the preview.
PageImage PageImageCache::read(std::size_t n) {
  ++reads_;
  PageImage image;
  if (n < 1 || n > images_.size()) {
    image.error = "No existe la página " + std::to_string(n);
    return image;
  }
  try {
    image.page = images_[n - 1].page();
  } catch (const std::exception& e) {
    image.error = "No se puede mostrar la página " + std::to_string(n) + ": " + e.what();
  }
  return image;
}

}  // namespace rt
