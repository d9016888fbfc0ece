// Files a commit takes the names of (renamed over, or removed), held
// until the commit is done and then let go on several threads at once.
//
// A rename over a file, or an unlink, that drops its last name and its
// last open descriptor frees the file there and then: on ext4 that is its
// blocks, its inode and, on a file system mounted with discard, the
// discard of its extents, one file after another inside the commit. A
// file still held open is freed by its last close instead, which several
// threads can do at once. The names change exactly as before; only the
// freeing of what they named moves, to after the last one.
#pragma once

#include <string>
#include <vector>

#include "runtime/files/files.h"

namespace rt::files {

class RetiredFiles {
 public:
  RetiredFiles() = default;
  ~RetiredFiles() { letGo(); }
  RetiredFiles(const RetiredFiles&) = delete;
  RetiredFiles& operator=(const RetiredFiles&) = delete;

  // Holds files only while the file system of `folder` has at least
  // `bytes` free: the space of the files held stays taken until they are
  // let go, and a commit that needs a block meanwhile (a folder growing
  // for the names of a longer export) must find it. Without room to spare
  // nothing is held and each file is freed by its rename or unlink.
  void holdOnlyWithRoom(const std::string& folder, unsigned long long bytes);

  // Holds what stands at the name, before the name is taken; nothing when
  // nothing is there or it cannot be held (no descriptor left, no room to
  // spare): it is then freed by the rename or unlink, as it would have been.
  void hold(const std::string& name);

  // Closes every file held, on up to kThreads threads (on this one alone
  // when none can be started), and returns when all are closed.
  void letGo();

  static constexpr std::size_t kThreads = 4;

 private:
  std::vector<UniqueFd> held_;
  bool holding_ = true;
};

}  // namespace rt::files
