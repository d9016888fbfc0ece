// The syncs of one folder shared by the threads that rename into it (see
// shared_folder_sync.h).
#include "runtime/files/shared_folder_sync.h"

namespace rt::files {

int SharedFolderSync::sync() {
  std::unique_lock lock(mutex_);
  // A sync already running may have begun before this caller's renames:
  // the one it needs is the next to begin.
  const std::uint64_t needed = begun_ + 1;
  ++rounds_[needed].waiting;
  while (done_ < needed) {
    if (!running_ && begun_ < needed) {
      begun_ = needed;
      running_ = true;
      lock.unlock();
      const int error = syncer_(folder_);
      lock.lock();
      running_ = false;
      done_ = needed;
      rounds_[needed].error = error;
      ended_.notify_all();
    } else {
      ended_.wait(lock);
    }
  }
  Round& round = rounds_[needed];
  const int error = round.error;
  if (--round.waiting == 0) rounds_.erase(needed);
  return error;
}

}  // namespace rt::files
