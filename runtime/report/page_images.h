// The page images of one report run, in a private temporary folder.
//
// The folder is created with the first page: owner-only rights (0700) and
// an unguessable name, so no other user can read or replace a page before
// it is printed. The images and the folder are removed by removeAll() and,
// on every other way out, by the destructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/wmf/metafile.h"

class QTemporaryDir;

namespace rt::report {

class PageImages {
 public:
  PageImages();
  ~PageImages();
  PageImages(const PageImages&) = delete;
  PageImages& operator=(const PageImages&) = delete;

  // Writes the page as the next image file; returns its path. Throws
  // std::runtime_error when the folder or the file cannot be written.
  std::string write(const wmf::Page& page);
  const std::vector<std::string>& files() const { return files_; }
  std::string folder() const;  // empty before the first page
  void removeAll();

 private:
  void createFolder();
  std::unique_ptr<QTemporaryDir> dir_;
  std::vector<std::string> files_;
};

}  // namespace rt::report
