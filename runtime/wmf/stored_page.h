// One finished page image as a report run keeps it: its bytes held in
// memory, or the file that holds them (a page spilled to the private
// temporary folder, or any page image file a caller names).
//
// A held page shares its bytes: copies of a StoredPage are cheap and read
// the same bytes, which stay for as long as any copy does. A page in a
// file is read when it is asked for, so that the file may have gone or
// changed meanwhile; its reads say so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/wmf/metafile.h"

namespace rt::wmf {

class StoredPage {
 public:
  StoredPage() = default;  // an empty page held in memory
  static StoredPage held(std::vector<unsigned char> bytes);
  static StoredPage inFile(std::string path);

  bool isHeld() const { return file_.empty(); }
  const std::string& file() const { return file_; }  // empty when held
  // The bytes held; an empty set for a page in a file.
  const std::vector<unsigned char>& bytes() const;

  // The image's bytes: those held, or the whole file. Throws
  // std::runtime_error, in Spanish, when the file cannot be read.
  std::vector<unsigned char> read() const;
  // The page the image draws: throws FormatError or std::runtime_error.
  Page page() const;

 private:
  std::shared_ptr<const std::vector<unsigned char>> bytes_;
  std::string file_;
};

// Page image files, read when asked for, in the order given.
std::vector<StoredPage> inFiles(const std::vector<std::string>& paths);

}  // namespace rt::wmf
