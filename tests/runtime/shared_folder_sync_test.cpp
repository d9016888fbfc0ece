// The syncs of a folder shared by the threads that rename into it: a
// caller returns only once a sync that began after its change has ended,
// a thread alone syncs once per call, and each caller hears the failure
// of its own sync, even when a later one succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "runtime/files/shared_folder_sync.h"

namespace {

// A stand-in for the folder's sync that keeps count of the changes made
// before each sync began, and which of its syncs fail.
class CountedFolder {
 public:
  // A change in the folder: its number, from 1.
  int change() {
    const std::lock_guard lock(mutex_);
    return ++changes_;
  }

  // The syncer: what was changed when it began is durable when it ends.
  int sync(const std::string&) {
    int seen = 0;
    {
      const std::lock_guard lock(mutex_);
      seen = changes_;
      ++syncs_;
    }
    std::this_thread::yield();  // a sync takes a while: let others ask meanwhile
    const std::lock_guard lock(mutex_);
    durable_ = std::max(durable_, seen);
    return failing_ ? EIO : 0;
  }

  int durable() {
    const std::lock_guard lock(mutex_);
    return durable_;
  }
  int syncs() {
    const std::lock_guard lock(mutex_);
    return syncs_;
  }
  void setFailing(bool failing) {
    const std::lock_guard lock(mutex_);
    failing_ = failing;
  }

 private:
  std::mutex mutex_;
  int changes_ = 0;
  int durable_ = 0;
  int syncs_ = 0;
  bool failing_ = false;
};

rt::files::SharedFolderSync sharedSyncOf(CountedFolder& folder) {
  return rt::files::SharedFolderSync("carpeta", [&folder](const std::string& f) { return folder.sync(f); });
}

class EveryCallerIsCovered : public ::testing::TestWithParam<int> {};

TEST_P(EveryCallerIsCovered, BySyncThatBeganAfterItsChange) {
  const int threads = GetParam();
  constexpr int kCallsEach = 300;
  CountedFolder folder;
  rt::files::SharedFolderSync shared = sharedSyncOf(folder);
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  {
    std::vector<std::jthread> callers;
    for (int t = 0; t < threads; ++t)
      callers.emplace_back([&] {
        for (int i = 0; i < kCallsEach; ++i) {
          const int mine = folder.change();
          const int error = shared.sync();
          const int durable = folder.durable();
          if (error != 0 || durable < mine) {
            const std::lock_guard lock(failuresMutex);
            failures.push_back("change " + std::to_string(mine) + ": error " + std::to_string(error) +
                               ", durable up to " + std::to_string(durable));
          }
        }
      });
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " callers, the first: " << failures.front();
  const int calls = threads * kCallsEach;
  if (threads == 1) EXPECT_EQ(folder.syncs(), calls);  // alone: its own sync each time
  else EXPECT_LE(folder.syncs(), calls);
}

INSTANTIATE_TEST_SUITE_P(Threads, EveryCallerIsCovered, ::testing::Values(1, 2, 8, 16));

TEST(SharedFolderSync, EachCallerHearsTheFailureOfItsOwnSync) {
  CountedFolder folder;
  rt::files::SharedFolderSync shared = sharedSyncOf(folder);
  EXPECT_EQ(shared.sync(), 0);
  folder.setFailing(true);
  EXPECT_EQ(shared.sync(), EIO);
  folder.setFailing(false);
  EXPECT_EQ(shared.sync(), 0);

  // While every sync fails, no caller hears of a success, however the
  // callers share the syncs; once they succeed again, every caller does.
  for (const bool failing : {true, false}) {
    folder.setFailing(failing);
    std::atomic<int> wrong{0};
    {
      std::vector<std::jthread> callers;
      for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
          for (int i = 0; i < 100; ++i) {
            folder.change();
            if (shared.sync() != (failing ? EIO : 0)) ++wrong;
          }
        });
    }
    EXPECT_EQ(wrong.load(), 0) << (failing ? "while failing" : "once good again");
  }
}

// On a real folder: the renames into it made durable; a folder that is
// gone is told to every caller.
TEST(SharedFolderSync, SyncsTheRealFolder) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/salida";
  std::filesystem::create_directory(folder);
  rt::files::SharedFolderSync shared(folder);
  std::ofstream(folder + "/.nuevo~") << "statement";
  std::filesystem::rename(folder + "/.nuevo~", folder + "/estado.pdf");
  EXPECT_EQ(shared.sync(), 0);

  std::filesystem::remove_all(folder);
  std::atomic<int> told{0};
  {
    std::vector<std::jthread> callers;
    for (int t = 0; t < 4; ++t)
      callers.emplace_back([&] {
        if (shared.sync() == ENOENT) ++told;
      });
  }
  EXPECT_EQ(told.load(), 4);
}

}  // namespace
