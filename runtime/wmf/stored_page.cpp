// Page images held in memory or in a file, read alike.
#include "runtime/wmf/stored_page.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rt::wmf {

namespace {

const std::vector<unsigned char>& noBytes() {
  // One function-local static serves both a default page, whose bytes_ is null, and a page in a
  // file, so bytes() can return a reference that stays valid after the call.
  static const std::vector<unsigned char> none;
  return none;
}

}  // namespace

StoredPage StoredPage::held(std::vector<unsigned char> bytes) {
  StoredPage page;
  page.bytes_ = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  return page;
}

StoredPage StoredPage::inFile(std::string path) {
  StoredPage page;
  // The path must not be empty: isHeld() tells the two kinds of page apart by an empty file_
  // alone.
  page.file_ = std::move(path);
  return page;
}

const std::vector<unsigned char>& StoredPage::bytes() const { return bytes_ ? *bytes_ : noBytes(); }

std::vector<unsigned char> StoredPage::read() const {
  // The result is by value, so the held bytes are copied here; bytes() gives them without a copy.
  if (isHeld()) return bytes();
  std::ifstream in(file_, std::ios::binary);
  if (!in) throw std::runtime_error("no se pudo abrir la imagen de página " + file_);
  std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("no se pudo leer la imagen de página " + file_);
  return content;
}

Page StoredPage::page() const {
  if (isHeld()) return decode(bytes());
  return readFile(file_);
}

std::vector<StoredPage> inFiles(const std::vector<std::string>& paths) {
  std::vector<StoredPage> pages;
  pages.reserve(paths.size());
  // No file is opened here; a missing one shows up at read() or page().
  for (const std::string& path : paths) pages.push_back(StoredPage::inFile(path));
  return pages;
}

}  // namespace rt::wmf
