// The page images of report runs: held in memory up to their bound, the
// rest spilled to a folder named after the owner process, removed by a
// later run once its owner is gone (killed, or its process id taken by a
// newer process), never while it lives, never another user's; and a page
// image that cannot be written whole is a clear failure.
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
#include "runtime/wmf/stored_page.h"
#include "tests/support/file_damage.h"

namespace fs = std::filesystem;
using lnstm::test::namesIn;
using rt::report::PageImages;
using rt::report::removeAbandonedPageFolders;

namespace {

rt::wmf::Page aPage(const std::string& text = "Pagina") {
  rt::wmf::Page page;
  page.texts.push_back({1000, 1000, text, {}, rt::wmf::HAlign::Left});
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
  PageImages images(0);
  const std::string file = images.add(aPage()).file();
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
    PageImages images(0);
    images.add(aPage());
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
    PageImages images(0);
    images.add(aPage());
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
      {path("disk"), "No se pudo escribir la página 1 del reporte en " + path("disk") + "/lnstm-pages-",
       {"filler", "ro"}},
      {path("view"), "No se pudo crear la carpeta de las páginas del reporte en " + path("view") +
                         ": el disco es de solo lectura",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temporaryFolder);
    const TemporaryFolderAt tmp(c.temporaryFolder);
    PageImages images(0);
    std::string message;
    try {
      images.add(aPage());
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    if (c.temporaryFolder == path("disk")) {
      EXPECT_NE(message.find(": no queda espacio en el disco"), std::string::npos) << message;
    }
    EXPECT_TRUE(images.pages().empty());
    if (!images.folder().empty()) {
      EXPECT_EQ(namesIn(images.folder()), std::vector<std::string>{}) << "a short page image was left";
    }
    images.removeAll();
    EXPECT_EQ(namesIn(c.temporaryFolder), c.left);
  }
}

}  // namespace

namespace {

// LNSTM_PAGE_MEMORY set to a value while it lives (unset for none).
class PageMemoryAt {
 public:
  explicit PageMemoryAt(const char* value) : had_(qEnvironmentVariableIsSet("LNSTM_PAGE_MEMORY")), saved_(qgetenv("LNSTM_PAGE_MEMORY")) {
    if (value) qputenv("LNSTM_PAGE_MEMORY", value);
    else qunsetenv("LNSTM_PAGE_MEMORY");
  }
  ~PageMemoryAt() {
    if (had_) qputenv("LNSTM_PAGE_MEMORY", saved_);
    else qunsetenv("LNSTM_PAGE_MEMORY");
  }

 private:
  bool had_;
  QByteArray saved_;
};

}  // namespace

// Pages are held in memory while they fit in the bound; from the first
// that does not, every further page goes to a file, smaller ones too, so
// the pages held are the first ones. Every page reads back as it was.
TEST_F(PageFolders, PagesAreHeldUpToTheBoundAndTheRestSpill) {
  const TemporaryFolderAt tmp(parent());
  const std::size_t size = rt::wmf::encode(aPage("Pagina 1")).size();
  const std::vector<std::string> texts = {"Pagina 1", "Pagina 2", "Pagina 3", "P"};  // the last one smaller
  struct Case {
    const char* what;
    std::size_t bound;
    std::size_t held;  // the first pages held
  };
  const std::vector<Case> cases = {
      {"no memory", 0, 0},
      {"less than a page", size - 1, 0},
      {"two pages exactly", 2 * size, 2},
      {"two pages and a half", 2 * size + size / 2, 2},
      {"every page", rt::report::kDefaultPageMemory, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageImages images(c.bound);
    for (const std::string& text : texts) images.add(aPage(text));
    ASSERT_EQ(images.pages().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const rt::wmf::StoredPage& page = images.pages()[i];
      EXPECT_EQ(page.isHeld(), i < c.held) << "page " << i + 1;
      EXPECT_EQ(page.page(), aPage(texts[i])) << "page " << i + 1;
      if (!page.isHeld()) {
        EXPECT_EQ(fs::path(page.file()).parent_path().string(), images.folder());
      }
    }
    std::size_t held = 0;
    for (std::size_t i = 0; i < c.held; ++i) held += rt::wmf::encode(aPage(texts[i])).size();
    EXPECT_EQ(images.bytesHeld(), held);
    EXPECT_LE(images.bytesHeld(), c.bound);
    // No folder at all while every page is held.
    EXPECT_EQ(namesIn(parent()).size(), c.held == texts.size() ? 0u : 1u);
    images.removeAll();
    EXPECT_TRUE(images.pages().empty());
    EXPECT_EQ(images.bytesHeld(), 0u);
    EXPECT_EQ(namesIn(parent()), std::vector<std::string>{});
  }
}

// Pages that fit in memory need no temporary folder: a full one is no
// failure for them, and the first page past the bound is.
TEST_F(PageFolders, PagesHeldInMemoryNeedNoRoomOnTheDisk) {
  LNSTM_REQUIRE_ROOT();
  lnstm::test::SmallDisk disk(path("disk"), 64 * 1024);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  ASSERT_TRUE(disk.fillLeaving(0));
  const TemporaryFolderAt tmp(path("disk"));
  PageImages images(2 * rt::wmf::encode(aPage()).size());
  EXPECT_NO_THROW(images.add(aPage()));
  EXPECT_NO_THROW(images.add(aPage()));
  std::string message;
  try {
    images.add(aPage());
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("No se pudo escribir la página 3 del reporte en " + path("disk") + "/lnstm-pages-", 0), 0u)
      << message;
  EXPECT_EQ(images.pages().size(), 2u) << "the pages held stay";
  EXPECT_EQ(images.pages()[1].page(), aPage());
}

TEST(PageMemoryBound, IsReadFromTheEnvironment) {
  const std::vector<std::pair<const char*, std::size_t>> cases = {
      {nullptr, rt::report::kDefaultPageMemory},
      {"0", 0},
      {"1048576", 1048576},
      {"", rt::report::kDefaultPageMemory},
      {"12MB", rt::report::kDefaultPageMemory},
      {"-1", rt::report::kDefaultPageMemory},
      {" 5", rt::report::kDefaultPageMemory},
      {"99999999999999999999999", rt::report::kDefaultPageMemory},
  };
  for (const auto& [value, bound] : cases) {
    SCOPED_TRACE(value ? value : "(unset)");
    const PageMemoryAt memory(value);
    EXPECT_EQ(rt::report::pageMemoryBound(), bound);
  }
}
