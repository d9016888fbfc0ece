// The syncs of one folder shared by the threads that rename files into it
// (the workers of a run of statements in bulk).
//
// A directory is synced under its own lock, one sync at a time, and each
// rename into it waits for that lock too: when every worker syncs the
// folder for its own rename, the workers queue on one disk write of the
// folder after another. Yet one sync makes every rename done before it
// began durable. Here a thread that needs its renames on the disk waits
// for a sync that begins after it asks, and that one sync serves every
// thread that asked before it began. A thread alone syncs once per call,
// as it would on its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "runtime/files/files.h"

namespace rt::files {

class SharedFolderSync {
 public:
  // How a folder is synced: 0 or the errno (syncFolder, or a stand-in).
  using Syncer = std::function<int(const std::string& folder)>;

  explicit SharedFolderSync(std::string folder, Syncer syncer = syncFolder)
      : folder_(std::move(folder)), syncer_(std::move(syncer)) {}
  SharedFolderSync(const SharedFolderSync&) = delete;
  SharedFolderSync& operator=(const SharedFolderSync&) = delete;

  // Returns once every change made in the folder before the call (a new
  // name, a rename, a removal) is on the disk: 0, or the errno of the sync
  // that was to put it there (each caller hears of the failure of its own
  // sync; a later sync that succeeds does not make up for it).
  int sync();

 private:
  // One sync as its callers wait for it: what it came to, and how many
  // of them have yet to hear it.
  struct Round {
    int error = 0;
    unsigned waiting = 0;
  };

  std::string folder_;
  Syncer syncer_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::uint64_t begun_ = 0;  // syncs begun, numbered from 1
  std::uint64_t done_ = 0;   // syncs ended, in the order begun
  bool running_ = false;
  std::map<std::uint64_t, Round> rounds_;  // those not heard by every caller yet
};

}  // namespace rt::files
