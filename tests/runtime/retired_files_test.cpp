// The files a commit takes the names of, held and let go together: what
// stands at a name is held without being opened for reading or writing (a
// FIFO does not block, a symbolic link is held itself), a name with
// nothing at it holds nothing, nothing is held without room to spare on
// the disk, and every descriptor is closed by the time letGo returns, on
// its threads or without them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "runtime/files/retired_files.h"

namespace fs = std::filesystem;

namespace {

// The descriptors of this process that name a file no longer in the
// folder (the kernel marks them " (deleted)").
int heldDeleted(const std::string& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.starts_with(folder) && target.ends_with(" (deleted)")) ++count;
  }
  return count;
}

int openDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(RetiredFiles, WhatStandsAtTheNamesIsHeldUntilLetGo) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::ofstream(folder + "/page") << "earlier page";
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  fs::create_symlink(folder + "/fifo", folder + "/link");
  fs::create_directory(folder + "/folder");
  const int before = openDescriptors();

  rt::files::RetiredFiles retired;
  for (const char* name : {"page", "fifo", "link", "folder", "nothing"}) retired.hold(folder + "/" + name);
  EXPECT_EQ(openDescriptors(), before + 4);  // no descriptor for the name with nothing at it
  for (const char* name : {"page", "fifo", "link"}) ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0);
  EXPECT_EQ(heldDeleted(folder), 3);

  retired.letGo();
  EXPECT_EQ(heldDeleted(folder), 0);
  EXPECT_EQ(openDescriptors(), before);
  retired.letGo();  // nothing held: nothing to do
  EXPECT_EQ(openDescriptors(), before);
}

// More files than threads, and fewer: each share closed, none twice.
TEST(RetiredFiles, EveryFileHeldIsClosedWhateverTheirNumber) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (const int files : {1, 3, static_cast<int>(rt::files::RetiredFiles::kThreads) + 1, 161}) {
    SCOPED_TRACE(files);
    const int before = openDescriptors();
    {
      rt::files::RetiredFiles retired;
      for (int n = 0; n < files; ++n) {
        const std::string name = folder + "/p" + std::to_string(n);
        std::ofstream(name) << n;
        retired.hold(name);
        ASSERT_EQ(::unlink(name.c_str()), 0);
      }
      EXPECT_EQ(heldDeleted(folder), files);
      if (files % 2 == 1) retired.letGo();  // else its end lets them go
    }
    EXPECT_EQ(heldDeleted(folder), 0);
    EXPECT_EQ(openDescriptors(), before);
  }
}

// Held only with the room asked for free on the folder's disk; else each
// file goes with its name.
TEST(RetiredFiles, NothingIsHeldWithoutRoomToSpare) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const struct {
    unsigned long long room;
    int held;
  } cases[] = {{0, 1}, {~0ull, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    std::ofstream(folder + "/page") << "earlier page";
    rt::files::RetiredFiles retired;
    retired.holdOnlyWithRoom(folder, c.room);
    retired.hold(folder + "/page");
    ASSERT_EQ(::unlink((folder + "/page").c_str()), 0);
    EXPECT_EQ(heldDeleted(folder), c.held);
  }
}

}  // namespace
