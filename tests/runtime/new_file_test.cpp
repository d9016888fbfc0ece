// New versions of files: the old file stays byte for byte until the whole
// new one takes its place, through full disks, read-only folders and
// killed writers, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/files/new_file.h"
#include "tests/support/file_damage.h"

namespace fs = std::filesystem;
using lnstm::test::bytesOf;
using lnstm::test::namesIn;
using lnstm::test::writeBytes;
using rt::files::NewFile;
using rt::files::Staging;

namespace {

const std::string kOld = "old file, byte for byte\n";

bool writeWhole(NewFile& file, const std::string& bytes) {
  return file.open() && file.write(bytes) && file.putInPlace();
}

class NewFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  QTemporaryDir dir_;
};

TEST_F(NewFileTest, TakesThePlaceOfWhatStandsAtTheName) {
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    SCOPED_TRACE(staging == Staging::Unnamed ? "unnamed" : "named");
    const std::string folder = path(staging == Staging::Unnamed ? "unnamed" : "named");
    fs::create_directories(folder);
    const std::string absent = folder + "/absent", plain = folder + "/plain", link = folder + "/link";
    const std::string linked = folder + "/linked";
    writeBytes(plain, kOld);
    ::chmod(plain.c_str(), 0640);
    writeBytes(linked, kOld);
    fs::create_symlink(linked, link);

    for (const std::string& target : {absent, plain, link}) {
      NewFile file(target, staging);
      EXPECT_TRUE(writeWhole(file, "new")) << target << ": " << file.error();
      EXPECT_EQ(bytesOf(target), "new") << target;
    }
    struct stat made {};
    ASSERT_EQ(::stat(plain.c_str(), &made), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask) << "the process's umask, not the replaced file's permissions";
    EXPECT_FALSE(fs::is_symlink(link)) << "the link is replaced, not followed";
    EXPECT_EQ(bytesOf(linked), kOld);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"absent", "link", "linked", "plain"}));
  }
}

TEST_F(NewFileTest, ADiscardedFileLeavesTheOldOneAndNoTrace) {
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    writeBytes(path("target"), kOld);
    {
      NewFile file(path("target"), staging);
      ASSERT_TRUE(file.open() && file.write("half of it") && file.finish());
    }  // gone without being put in place
    EXPECT_EQ(bytesOf(path("target")), kOld);
    EXPECT_EQ(namesIn(dir_.path().toStdString()), std::vector<std::string>{"target"});
  }
}

// Damage done for real: a full disk, a read-only file system, an immutable
// folder, a folder that is not there. The old file stays, the reason is
// the system's, and nothing is left.
TEST_F(NewFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  LNSTM_REQUIRE_ROOT();
  lnstm::test::SmallDisk disk(path("disk"), 64 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  const std::string full = path("disk/full"), readOnly = path("disk/ro"), fixed = path("fixed");
  for (const std::string& folder : {full, readOnly, fixed}) {
    fs::create_directories(folder);
    writeBytes(folder + "/target", kOld);
  }
  lnstm::test::ReadOnlyView view(readOnly, path("view"));
  ASSERT_TRUE(view.mounted()) << view.error();
  lnstm::test::Immutable immutable(fixed);
  ASSERT_TRUE(immutable.set()) << immutable.error();
  ASSERT_TRUE(disk.fillLeaving(8192));

  struct Case {
    const char* what;
    std::string folder;
    int error;
  };
  const std::vector<Case> cases = {
      {"full disk", full, ENOSPC},
      {"read-only file system", path("view"), EROFS},
      {"immutable folder", fixed, EPERM},
      {"missing folder", path("disk/missing"), ENOENT},
  };
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (staging == Staging::Unnamed ? ", unnamed" : ", named"));
      const std::vector<std::string> before = namesIn(c.folder);
      NewFile file(c.folder + "/target", staging);

      EXPECT_FALSE(writeWhole(file, std::string(100 * 1024, 'n')));

      EXPECT_EQ(file.error(), c.error) << std::strerror(file.error());
      if (c.error != ENOENT) {
        EXPECT_EQ(bytesOf(c.folder + "/target"), kOld);
      }
      EXPECT_EQ(namesIn(c.folder), before);
    }
  }
  EXPECT_EQ(disk.freeBytes(), 8192u) << "nothing of the failed files stays on the disk";
}

// A writer killed at any moment: the old file byte for byte, or the whole
// new one. Between naming the finished file and renaming it, a kill leaves
// a whole copy under its hidden temporary name; the next writer in the
// folder removes it.
TEST_F(NewFileTest, AKilledWriterLeavesTheOldFileOrTheWholeNewOne) {
  const std::string target = path("big");
  std::string fresh(16 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < fresh.size(); ++i) fresh[i] = static_cast<char>('a' + i % 23);
  const auto runWriter = [&] {
    writeBytes(target, kOld);
    const pid_t child = ::fork();
    if (child == 0) {
      NewFile file(target);
      bool ok = file.open();
      for (std::size_t at = 0; ok && at < fresh.size(); at += 1024 * 1024)
        ok = file.write(std::string_view(fresh).substr(at, 1024 * 1024));
      _exit(ok && file.putInPlace() ? 0 : 1);
    }
    return child;
  };
  const auto start = std::chrono::steady_clock::now();
  const pid_t whole = runWriter();
  int status = 0;
  ::waitpid(whole, &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(bytesOf(target), fresh);

  for (int moment = 0; moment <= 12; ++moment) {
    SCOPED_TRACE("killed at " + std::to_string(moment) + "/10 of a whole run");
    const pid_t child = runWriter();
    std::this_thread::sleep_for(took * moment / 10);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);

    const std::string left = bytesOf(target);
    EXPECT_TRUE(left == kOld || left == fresh) << left.size() << " bytes";
    for (const std::string& name : namesIn(dir_.path().toStdString()))
      if (name != "big") {
        EXPECT_EQ(bytesOf(path(name)), fresh) << name << " is not a whole copy";
      }
    rt::files::removeAbandonedTemporaries(dir_.path().toStdString());
    EXPECT_EQ(namesIn(dir_.path().toStdString()), std::vector<std::string>{"big"});
  }
}

// What the sweep removes: temporary files no process holds, of this user.
TEST_F(NewFileTest, OnlyAbandonedTemporariesOfThisUserAreRemoved) {
  const std::string folder = dir_.path().toStdString();
  // A writer killed while its file had a name.
  const pid_t child = ::fork();
  if (child == 0) {
    NewFile file(path("report.pdf"), Staging::Named);
    if (file.open() && file.write("half")) ::raise(SIGSTOP);
    _exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::vector<std::string> names = namesIn(folder);
  ASSERT_EQ(names.size(), 1u);
  const std::string abandoned = names.front();
  EXPECT_TRUE(rt::files::isTemporaryName(abandoned)) << abandoned;

  rt::files::removeAbandonedTemporaries(folder);
  EXPECT_EQ(namesIn(folder), names) << "a stopped writer still holds its file";
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);

  // A live writer of this process, names that only look alike, a link.
  NewFile live(path("live"), Staging::Named);
  ASSERT_TRUE(live.open());
  for (const char* name : {".lnstm-abc.tmp", ".lnstm-abcdef.txt", "lnstm-abcdef.tmp"}) writeBytes(path(name), "x");
  fs::create_symlink(path(abandoned), path(".lnstm-linked.tmp"));
  std::string othersUsers;
  if (::geteuid() == 0) {
    othersUsers = ".lnstm-nobody.tmp";
    writeBytes(path(othersUsers), "x");
    ASSERT_EQ(::chown(path(othersUsers).c_str(), 65534, 65534), 0);
  }
  names = namesIn(folder);

  rt::files::removeAbandonedTemporaries(folder);

  names.erase(std::find(names.begin(), names.end(), abandoned));
  EXPECT_EQ(namesIn(folder), names);
}

// Writers in one folder at once (the statements of lnstm print-all), each
// clearing the folder of abandoned temporaries before it writes, as the
// PDF writer does: none takes another's temporary for abandoned, in the
// instant before it is locked or before it is renamed.
TEST_F(NewFileTest, WritersInOneFolderAtOnceNeverTakeEachOthersTemporaries) {
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    SCOPED_TRACE(staging == Staging::Unnamed ? "unnamed" : "named");
    constexpr int kWriters = 8;
    constexpr int kFilesEach = 150;
    std::vector<std::thread> writers;
    std::vector<std::string> failures(kWriters);
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kFilesEach && failures[w].empty(); ++i) {
          const std::string name = path("w" + std::to_string(w) + "-" + std::to_string(i));
          rt::files::removeAbandonedTemporaries(dir_.path().toStdString());
          NewFile file(name, staging);
          if (!writeWhole(file, name)) failures[w] = name + ": " + std::strerror(file.error());
        }
      });
    }
    for (std::thread& t : writers) t.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    for (int w = 0; w < kWriters; ++w)
      for (int i = 0; i < kFilesEach; ++i) {
        const std::string name = path("w" + std::to_string(w) + "-" + std::to_string(i));
        EXPECT_EQ(bytesOf(name), name);
        fs::remove(name);
      }
    EXPECT_TRUE(namesIn(dir_.path().toStdString()).empty());
  }
}

}  // namespace
