// The page images of one report run: held in memory up to a bound in
// bytes, and beyond it in a private temporary folder.
//
// Pages are held in memory, in page order, until the next one would take
// the bytes held past the bound; from then on every further page spills
// to a file of the folder, so that a long statement costs the bound and
// not its length. The bound is LNSTM_PAGE_MEMORY, a whole number of bytes,
// when that is set (0 spills every page), else kDefaultPageMemory.
//
// The folder is created with the first page that spills: owner-only
// rights (0700) and
// an unguessable name that carries the owner's process id,
// "lnstm-pages-PID-XXXXXX" in the temporary folder. The owner keeps a lock
// (flock) on the folder for as long as it uses it. The images and the
// folder are removed by removeAll() and, on every other way out, by the
// destructor; a run killed before that leaves its folder, which the first
// report run of a later process removes (removeAbandonedPageFolders).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/wmf/metafile.h"
#include "runtime/wmf/stored_page.h"

namespace rt::report {

// 8 MiB: some eight hundred pages of a statement (about 10 KB each).
inline constexpr std::size_t kDefaultPageMemory = std::size_t{8} << 20;

// The bound of LNSTM_PAGE_MEMORY, else kDefaultPageMemory (also when it
// holds anything but decimal digits).
std::size_t pageMemoryBound();

class PageImages {
 public:
  // The first in a process also clears abandoned folders.
  explicit PageImages(std::size_t memoryBound = pageMemoryBound());
  ~PageImages();
  PageImages(const PageImages&) = delete;
  PageImages& operator=(const PageImages&) = delete;

  // Keeps the page as the next image: in memory while it fits in the
  // bound, else in a file of the folder. Throws std::runtime_error, with
  // the reason in Spanish, when the folder or the file cannot be written
  // whole.
  const wmf::StoredPage& add(const wmf::Page& page);
  const std::vector<wmf::StoredPage>& pages() const { return pages_; }
  std::size_t bytesHeld() const { return held_; }
  // For pages still to come.
  void setMemoryBound(std::size_t bytes) { bound_ = bytes; }
  std::string folder() const { return folder_; }  // empty until a page spills
  // Lets every page go: those held and the folder with its files.
  void removeAll();

 private:
  void createFolder();
  std::string spill(const std::vector<unsigned char>& bytes);
  std::size_t bound_;
  std::size_t held_ = 0;
  bool spilling_ = false;
  std::string folder_;
  files::UniqueFd lock_;  // the folder, locked while this run owns it
  std::vector<wmf::StoredPage> pages_;
};

// The folder page image folders are made in: the system's temporary
// folder, or /tmp when that is too long for a page queue entry.
std::string pageFolderParent();

// Removes the page image folders in `parent` that runs of this user left
// behind: only folders whose owner process is gone (not running, or its
// process id since taken by a process started after the folder was last
// changed) and on which no process holds the lock. Another user's folders,
// symbolic links and anything else are left alone. Returns how many were
// removed.
std::size_t removeAbandonedPageFolders(const std::string& parent);

}  // namespace rt::report
