// The lock of a folder that statements are produced into in bulk (lnstm
// print-all, the desk's run of statements): one run at a time per folder,
// so that two runs never make the same statements at once nor write over
// each other's manifest.
//
// An advisory lock (flock) on the folder itself, held for as long as the
// object lives: nothing is added to the folder, and the lock goes with the
// process however it ends, so a killed run leaves the folder free. A
// second run does not wait: it is told at once that the folder is in use.
// On a file system that cannot lock at all the run goes on unlocked.
#pragma once

#include <string>

#include "runtime/files/files.h"

namespace app::bulk {

class FolderLock {
 public:
  // Takes the lock of the folder, which must exist.
  explicit FolderLock(const std::string& folder);

  bool held() const { return failure_.empty(); }
  // Why the folder was not taken (Spanish, naming the folder); empty when held.
  const std::string& failure() const { return failure_; }

 private:
  rt::files::UniqueFd fd_;
  std::string failure_;
};

}  // namespace app::bulk
