// The page images of one report run, in a private temporary folder.
//
// The folder is created with the first page: owner-only rights (0700) and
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

namespace rt::report {

class PageImages {
 public:
  PageImages();  // the first in a process also clears abandoned folders
  ~PageImages();
  PageImages(const PageImages&) = delete;
  PageImages& operator=(const PageImages&) = delete;

  // Writes the page as the next image file; returns its path. Throws
  // std::runtime_error, with the reason in Spanish, when the folder or the
  // file cannot be written whole.
  std::string write(const wmf::Page& page);
  const std::vector<std::string>& files() const { return files_; }
  std::string folder() const { return folder_; }  // empty before the first page
  void removeAll();

 private:
  void createFolder();
  std::string folder_;
  files::UniqueFd lock_;  // the folder, locked while this run owns it
  std::vector<std::string> files_;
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
