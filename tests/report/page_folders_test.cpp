// The page image folders of report runs: named after their owner process,
// removed by a later run once their owner is gone (killed, or its process
// id taken by a newer process), never while it lives, never another
// user's; and a page image that cannot be written whole is a clear failure.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <linux/sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/report/page_images.h"
#include "runtime/wmf/metafile.h"
#include "tests/support/file_damage.h"

namespace fs = std::filesystem;
using lnstm::test::namesIn;
using rt::report::PageImages;
using rt::report::removeAbandonedPageFolders;

namespace {

rt::wmf::Page aPage() {
  rt::wmf::Page page;
  page.texts.push_back({1000, 1000, "Pagina", {}, rt::wmf::HAlign::Left});
  return page;
}

// TMPDIR points at `folder` while it lives, so page folders go there.
class TemporaryFolderAt {
 public:
  explicit TemporaryFolderAt(const std::string& folder) : saved_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QByteArray::fromStdString(folder));
  }
  ~TemporaryFolderAt() {
    if (saved_.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", saved_);
  }

 private:
  QByteArray saved_;
};

pid_t deadProcess() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A child that runs until it is killed; with a given process id when one
// is asked for (clone3 with set_tid, which needs root).
pid_t sleepingProcess(pid_t wanted = 0) {
  pid_t child = 0;
  if (wanted == 0) {
    child = ::fork();
  } else {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.set_tid_size = 1;
    child = static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
  }
  if (child == 0) {
    for (;;) ::pause();
  }
  return child;
}

void stop(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

std::string folderName(pid_t pid, const char* letters = "abcdef") {
  return "lnstm-pages-" + std::to_string(pid) + "-" + letters;
}

class PageFolders : public ::testing::Test {
 protected:
  std::string parent() const { return dir_.path().toStdString(); }
  std::string path(const std::string& name) const { return parent() + "/" + name; }
  void makeFolder(const std::string& name) {
    fs::create_directories(path(name));
    lnstm::test::writeBytes(path(name) + "/page00001.wmf", "a page");
  }
  QTemporaryDir dir_;
};

TEST_F(PageFolders, ARunNamesItsFolderAfterItsProcess) {
  const TemporaryFolderAt tmp(parent());
  PageImages images;
  const std::string file = images.write(aPage());
  const std::string folder = fs::path(file).parent_path().filename().string();
  EXPECT_EQ(folder.rfind("lnstm-pages-" + std::to_string(::getpid()) + "-", 0), 0u) << folder;
  EXPECT_EQ(fs::path(file).parent_path().parent_path().string(), parent());
  EXPECT_EQ(rt::wmf::readFile(file), aPage());
  images.removeAll();
  EXPECT_EQ(namesIn(parent()), std::vector<std::string>{});
}

TEST_F(PageFolders, OnlyFoldersWhoseOwnerIsGoneAreRemoved) {
  // (Each run's first report run clears the folder too: the live run
  // comes first, so that it finds nothing to remove.)
  // A run alive in another process, stopped where it holds its folder.
  const pid_t liveRun = ::fork();
  if (liveRun == 0) {
    const TemporaryFolderAt tmp(parent());
    PageImages images;
    images.write(aPage());
    ::raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  ::waitpid(liveRun, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));

  // A run killed with its pages on the disk.
  const pid_t killedRun = ::fork();
  if (killedRun == 0) {
    const TemporaryFolderAt tmp(parent());
    PageImages images;
    images.write(aPage());
    ::raise(SIGKILL);
  }
  ::waitpid(killedRun, nullptr, 0);
  std::vector<std::string> folders = namesIn(parent());
  ASSERT_EQ(folders.size(), 2u);
  const std::string killed = folders.front().find("-" + std::to_string(killedRun) + "-") != std::string::npos ? folders.front()
                                                                                                   : folders.back();

  const pid_t dead = deadProcess();
  makeFolder(folderName(dead));                 // its owner is gone
  makeFolder(folderName(::getpid()));           // this live process's, not locked (yet)
  makeFolder("lnstm-pages-" + std::to_string(dead) + "-abc");  // not a name of ours
  makeFolder("lnstm-pages-x" + std::to_string(dead) + "-abcdef");
  lnstm::test::writeBytes(path(folderName(dead, "plain1")), "a file, not a folder");
  fs::create_symlink(path(folderName(::getpid())), path(folderName(dead, "link01")));
  std::vector<std::string> stay = namesIn(parent());
  std::erase(stay, killed);
  std::erase(stay, folderName(dead));
  if (::geteuid() == 0) {
    makeFolder(folderName(dead, "other1"));     // another user's
    ASSERT_EQ(::chown(path(folderName(dead, "other1")).c_str(), 65534, 65534), 0);
    stay.push_back(folderName(dead, "other1"));
  }
  std::sort(stay.begin(), stay.end());

  EXPECT_EQ(removeAbandonedPageFolders(parent()), 2u);

  EXPECT_EQ(namesIn(parent()), stay);
  ::kill(liveRun, SIGCONT);
  ::waitpid(liveRun, &status, 0);
}

// A process id taken again: the process that has it now started after the
// folder was last changed, so it cannot be the one that made it. The
// process whose id a folder carries and that started before it may be its
// owner on the point of locking it, and keeps it.
TEST_F(PageFolders, AFolderWhoseProcessIdWasTakenAgainIsRemoved) {
  LNSTM_REQUIRE_ROOT();
  const pid_t reused = deadProcess();
  makeFolder(folderName(reused));
  const pid_t older = sleepingProcess();
  makeFolder(folderName(older));
  // The start time of a process is told in whole seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const pid_t newer = sleepingProcess(reused);
  ASSERT_EQ(newer, reused) << "clone3 could not take the process id: " << std::strerror(errno);

  EXPECT_EQ(removeAbandonedPageFolders(parent()), 1u);

  EXPECT_EQ(namesIn(parent()), std::vector<std::string>{folderName(older)});
  stop(newer);
  stop(older);
}

// A page image that does not reach the disk whole ends the run with the
// reason, in Spanish, and leaves no short page behind.
TEST_F(PageFolders, APageImageThatCannotBeWrittenIsAClearFailure) {
  LNSTM_REQUIRE_ROOT();
  lnstm::test::SmallDisk disk(path("disk"), 64 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  fs::create_directories(path("disk/ro"));
  lnstm::test::ReadOnlyView view(path("disk/ro"), path("view"));
  ASSERT_TRUE(view.mounted()) << view.error();
  ASSERT_TRUE(disk.fillLeaving(0));
  struct Case {
    std::string temporaryFolder;
    std::string message;  // its start
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {path("disk"), "No se pudo escribir la pagina 1 del reporte en " + path("disk") + "/lnstm-pages-",
       {"filler", "ro"}},
      {path("view"), "No se pudo crear la carpeta de las paginas del reporte en " + path("view") +
                         ": el disco es de solo lectura",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temporaryFolder);
    const TemporaryFolderAt tmp(c.temporaryFolder);
    PageImages images;
    std::string message;
    try {
      images.write(aPage());
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    if (c.temporaryFolder == path("disk")) {
      EXPECT_NE(message.find(": no queda espacio en el disco"), std::string::npos) << message;
    }
    EXPECT_EQ(images.files(), std::vector<std::string>{});
    if (!images.folder().empty()) {
      EXPECT_EQ(namesIn(images.folder()), std::vector<std::string>{}) << "a short page image was left";
    }
    images.removeAll();
    EXPECT_EQ(namesIn(c.temporaryFolder), c.left);
  }
}

}  // namespace
