// Files held past a commit and let go together (see retired_files.h).
#include "runtime/files/retired_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace rt::files {

void RetiredFiles::holdOnlyWithRoom(const std::string& folder, unsigned long long bytes) {
  struct statvfs disk {};
  holding_ = ::statvfs(folder.c_str(), &disk) == 0 &&
             static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= bytes;
}

void RetiredFiles::hold(const std::string& name) {
  if (!holding_) return;
  // O_PATH: no access to the file is asked or given, only a reference;
  // O_NOFOLLOW: a symbolic link at the name is held itself, not its target.
  const int fd = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) held_.emplace_back(fd);
}

void RetiredFiles::letGo() {
  if (held_.empty()) return;
  const std::size_t threads = std::min(kThreads, held_.size());
  const auto closeShare = [this, threads](std::size_t first) {
    // A failed close of a reference is nothing to tell: the file's names
    // are already what the commit made them.
    for (std::size_t i = first; i < held_.size(); i += threads) held_[i].close();
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(closeShare, t);
  } catch (const std::system_error&) {
    // The shares of the threads not started are closed here, below.
  }
  closeShare(0);
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t t = helpers.size() + 1; t < threads; ++t) closeShare(t);
  held_.clear();
}

}  // namespace rt::files
