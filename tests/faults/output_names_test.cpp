// What stands at an output name, and what the lnstm command does with it,
// for "Disco" (the PDF) and "MetaFile" (the index and the pages): a device
// (a node made with mknod, /dev/null, /dev/full) or a FIFO is written
// into as a plain open would, and stays; a FIFO that nobody reads, a
// socket, a folder or a symbolic link to a device or through /proc (as
// /dev/stdout is) is refused with exit 4 and its reason, and nothing is
// written; a reader of a FIFO that goes fails the output, not the run. A file replaced at the name
// never passes its mode or owner to the statement (a setuid file of
// another user, a file anybody may write): the new one takes the umask.
// And a shorter "MetaFile" export over a longer one leaves only its own
// pages.
//
// The device node and the file of another user need root and are skipped
// otherwise. As root, the runs given /dev/null, /dev/full and /dev/stdout
// see a /dev of this program's own (a tmpfs in its own mount namespace), so
// that a run that wrongly replaced them would not replace the system's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/wmf/metafile.h"
#include "tests/faults/child_run.h"
#include "tests/faults/output_files.h"
#include "tests/faults/statement_runs.h"
#include "tests/support/cups_server.h"
#include "tests/support/processes.h"

namespace {

using namespace lnstm::faults;

constexpr mode_t kUmask = 027;  // the runs' umask: new files are 0640

// Mounts made by this program are its own and vanish with it: as root it
// runs in a mount namespace of its own, entered before any thread starts.
const bool privateMounts = [] {
  if (geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// The system's /dev seen by this program and its runs: as root, a tmpfs of
// its own over /dev holding the nodes and links of the same names (null,
// full, the standard streams, the random sources), so that a run that
// wrongly replaced one replaces only this copy; as another user, who may
// not write in /dev, the system's own.
class SystemDevices {
 public:
  SystemDevices() {
    if (geteuid() != 0) return;
    if (!privateMounts) {
      why_ = "cannot enter a mount namespace of its own to keep the system's /dev out of reach";
      return;
    }
    if (::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "size=64k,mode=0755") != 0) {
      why_ = std::string("cannot mount a tmpfs on /dev: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    const std::pair<const char*, unsigned> nodes[] = {{"/dev/null", 3}, {"/dev/full", 7}, {"/dev/random", 8},
                                                      {"/dev/urandom", 9}, {"/dev/zero", 5}};
    for (const auto& [name, minor] : nodes)
      if (::mknod(name, S_IFCHR | 0666, makedev(1, minor)) != 0) why_ = std::string("mknod ") + name + ": " + std::strerror(errno);
    for (int fd = 0; fd <= 2; ++fd) {
      const char* stream[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
      fs::create_symlink("/proc/self/fd/" + std::to_string(fd), stream[fd]);
    }
  }
  ~SystemDevices() {
    if (mounted_) ::umount2("/dev", MNT_DETACH);
  }
  SystemDevices(const SystemDevices&) = delete;
  SystemDevices& operator=(const SystemDevices&) = delete;
  // Empty, or why /dev could not be kept out of reach.
  const std::string& why() const { return why_; }

 private:
  bool mounted_ = false;
  std::string why_;
};

// The file type and identity of what stands at a name.
struct Identity {
  mode_t type = 0;
  ino_t inode = 0;
  dev_t device = 0;  // a device node's number
  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identityOf(const fs::path& name) {
  struct stat s {};
  if (::lstat(name.c_str(), &s) != 0) return {};
  return {static_cast<mode_t>(s.st_mode & S_IFMT), s.st_ino, s.st_rdev};
}

// A process that reads a FIFO to its end, keeping what it read.
class FifoReader {
 public:
  FifoReader(fs::path fifo, fs::path kept)
      : fifo_(std::move(fifo)), kept_(std::move(kept)),
        pid_(lnstm::test::spawnInBackground({"/bin/cat", fifo_.string()}, kept_)) {}
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // What it read. A reader still waiting for a writer is let go: by an
  // open of the FIFO's writing end while the FIFO is there, else (the
  // FIFO was replaced under it) by a kill.
  std::string finish() {
    if (pid_ > 0) {
      if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        const rt::files::UniqueFd writer(identityOf(fifo_) == fifoAtStart_
                                             ? ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)
                                             : -1);
        if (!writer.valid()) ::kill(pid_, SIGKILL);
      }
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    return readWholeFile(kept_);
  }

 private:
  fs::path fifo_, kept_;
  Identity fifoAtStart_ = identityOf(fifo_);
  pid_t pid_;
};

// A socket bound at a name for as long as the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& name) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

class OutputNames : public ::testing::Test {
 protected:
  void SetUp() override { savedUmask_ = ::umask(kUmask); }
  void TearDown() override { ::umask(savedUmask_); }

  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }
  fs::path folder() const { return scratch() / "salida"; }
  std::string database() const {
    const fs::path copy = scratch() / "payroll.sqlite";
    if (!fs::exists(copy)) fs::copy_file(demoDatabase(), copy);
    return copy.string();
  }
  Outcome print(const DemoLoan& loan, const std::string& dest, const fs::path& out) {
    return child_.run(printArgs(database(), loan, dest, out), {}, std::chrono::milliseconds(120000));
  }
  static fs::path base(const fs::path& folder, const std::string& dest) {
    return dest == "Disco" ? folder / "estado.pdf" : folder / "estado";
  }

  QTemporaryDir scratch_{shortScratchTemplate()};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
  mode_t savedUmask_ = 0;
};

// ---------------------------------------------------------------------------
// Special files at the name: written into, or refused; never renamed over.

enum class Standing { DeviceNode, ReadFifo, UnreadFifo, Socket, Folder, LinkToDevice, LinkToStandardOutput };

struct SpecialCase {
  std::string name;
  std::string dest;
  std::string at;  // the output name it stands at, in the folder
  Standing standing;
  int status;
  std::string reason;  // what the message says when refused
};

void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }

std::vector<SpecialCase> specialCases() {
  const std::string unread = "nadie lee", folder = "carpeta", link = "enlace";
  std::vector<SpecialCase> cases;
  for (const auto& [dest, at] : std::vector<std::pair<std::string, std::string>>{
           {"Disco", "estado.pdf"}, {"MetaFile", "estado.wsy"}, {"MetaFile", "estado001.wmf"}}) {
    const std::string prefix = dest + (at == "estado.wsy" ? "_Index" : at == "estado001.wmf" ? "_FirstPage" : "");
    cases.push_back({prefix + "_DeviceNode", dest, at, Standing::DeviceNode, 0, ""});
    cases.push_back({prefix + "_FifoBeingRead", dest, at, Standing::ReadFifo, 0, ""});
    cases.push_back({prefix + "_FifoNobodyReads", dest, at, Standing::UnreadFifo, 4, unread});
    cases.push_back({prefix + "_Socket", dest, at, Standing::Socket, 4, unread});
    cases.push_back({prefix + "_Folder", dest, at, Standing::Folder, 4, folder});
    cases.push_back({prefix + "_LinkToDevice", dest, at, Standing::LinkToDevice, 4, link});
    cases.push_back({prefix + "_LinkToStandardOutput", dest, at, Standing::LinkToStandardOutput, 4, link});
  }
  return cases;
}

class SpecialAtName : public OutputNames, public ::testing::WithParamInterface<SpecialCase> {
 protected:
  // Puts the special file at the name; empty, or why the case cannot run.
  std::string place(const fs::path& name) {
    switch (GetParam().standing) {
      case Standing::DeviceNode: {
        if (::geteuid() != 0) return "needs root to make a device node (run as root, as CI does)";
        if (::mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::string("mknod: ") + std::strerror(errno);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "the scratch folder's file system does not open device nodes (nodev?)";
        ::close(fd);
        return {};
      }
      case Standing::ReadFifo:
      case Standing::UnreadFifo:
        if (::mkfifo(name.c_str(), 0600) != 0) return std::string("mkfifo: ") + std::strerror(errno);
        if (GetParam().standing == Standing::ReadFifo) reader_.emplace(name, scratch() / "leido");
        return {};
      case Standing::Socket:
        socket_.emplace(name);
        return socket_->bound() ? "" : std::string("cannot bind a socket: ") + std::strerror(errno);
      case Standing::Folder:
        fs::create_directory(name);
        return {};
      case Standing::LinkToDevice:
        fs::create_symlink("/dev/null", name);
        return {};
      case Standing::LinkToStandardOutput:  // the run's, a regular file
        fs::create_symlink("/dev/stdout", name);
        return {};
    }
    return {};
  }

  // What the FIFO's reader got is the whole output: the statement's PDF,
  // its index (every page it names in place and whole as it was read),
  // or a whole page image.
  ::testing::AssertionResult readWhole(const std::string& got) {
    const SpecialCase& c = GetParam();
    const fs::path kept = scratch() / "recibido";
    std::ofstream(kept, std::ios::binary) << got;
    if (c.dest == "Disco") {
      const int pages = lnstm::test::pdfPageCount(kept);
      if (pages == 2) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the reader got a PDF of " << pages << " pages (" << got.size() << " bytes)";
    }
    try {
      if (c.at == "estado001.wmf") {
        rt::wmf::readFile(kept.string());
        return ::testing::AssertionSuccess();
      }
      const std::vector<std::string> pages = indexedPages(kept);
      if (pages.size() != 2) return ::testing::AssertionFailure() << "the index names " << pages.size() << " pages";
      for (const std::string& page : pages) pageTexts(page);
      return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "not whole: " << e.what();
    }
  }

  std::optional<FifoReader> reader_;
  std::optional<BoundSocket> socket_;
};

TEST_P(SpecialAtName, IsWrittenIntoOrRefusedAndNeverRenamedOver) {
  const SpecialCase& c = GetParam();
  fs::create_directories(folder());
  const fs::path name = folder() / c.at;
  if (const std::string why = place(name); !why.empty()) GTEST_SKIP() << why;
  const Identity standing = identityOf(name);
  const FolderState before = folderState(folder());

  const Outcome r = print(kTwoPages, c.dest, base(folder(), c.dest));
  const std::string read = reader_ ? reader_->finish() : "";

  ASSERT_FALSE(r.timedOut) << "the run waited for good";
  EXPECT_TRUE(endedWith(r, c.status));
  EXPECT_EQ(identityOf(name), standing) << name << " was replaced";
  EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
  if (c.status != 0) {
    EXPECT_TRUE(saysOneLine(r, {c.at, c.reason}));
    EXPECT_TRUE(unchanged(before, folderState(folder()))) << "a refused run writes nothing";
    return;
  }
  EXPECT_EQ(r.err, "");
  if (c.standing == Standing::ReadFifo) {
    EXPECT_TRUE(readWhole(read));
  }
  if (c.dest == "MetaFile" && c.at != "estado.wsy") {
    EXPECT_TRUE(indexedPages(folder() / "estado.wsy").size() == 2) << "the index names both pages";
    EXPECT_NO_THROW(pageTexts(folder() / "estado002.wmf"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialAtName, ::testing::ValuesIn(specialCases()),
                         [](const ::testing::TestParamInfo<SpecialCase>& tested) { return tested.param.name; });

// The system's own devices and links as the PDF: /dev/null takes it,
// /dev/full fails it with the reason, /dev/stdout (a link through /proc
// to the run's standard output, here a file) is refused; all stay what
// they were, and nothing is left beside them.
TEST_F(OutputNames, TheSystemsDevicesAreWrittenIntoAsAPlainOpenWould) {
  const SystemDevices devices;
  if (!devices.why().empty()) GTEST_SKIP() << devices.why();
  struct Case {
    const char* device;
    mode_t type;
    int status;
    std::vector<std::string> says;
  };
  for (const Case& c : {Case{"/dev/null", S_IFCHR, 0, {}}, Case{"/dev/full", S_IFCHR, 4, {"/dev/full", "no queda espacio"}},
                        Case{"/dev/stdout", S_IFLNK, 4, {"/dev/stdout", "enlace"}}}) {
    SCOPED_TRACE(c.device);
    const Identity device = identityOf(c.device);
    ASSERT_EQ(device.type, c.type);

    const Outcome r = print(kTwoPages, "Disco", c.device);

    EXPECT_TRUE(endedWith(r, c.status));
    if (c.status != 0) {
      EXPECT_TRUE(saysOneLine(r, c.says));
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(identityOf(c.device), device) << c.device << " was replaced";
    EXPECT_EQ(temporariesIn("/dev"), std::vector<std::string>{});
  }
}

// A reader of the FIFO that goes away after the run opened it, before
// the PDF is written into it: the write fails with the reason (exit 4);
// the run is not ended by the broken pipe.
TEST_F(OutputNames, AFifoWhoseReaderGoesFailsTheOutputNotTheRun) {
  fs::create_directories(folder());
  const fs::path fifo = folder() / "estado.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  rt::files::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid()) << std::strerror(errno);
  // The run's open of the FIFO, the only file it opens in the folder.
  Moment opened = watching(folder());
  opened.counted = IN_OPEN;
  opened.afterEvents = 1;
  opened.action = [&reader](pid_t) { reader.close(); };

  const Outcome r = child_.run(printArgs(database(), kTwoPages, "Disco", fifo), opened);

  ASSERT_TRUE(r.steppedIn) << r.describe();
  EXPECT_TRUE(endedWith(r, 4));
  EXPECT_TRUE(saysOneLine(r, {"estado\\.pdf", "lo cerró"}));
  EXPECT_EQ(identityOf(fifo).type, static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(temporariesIn(folder()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// A file replaced at the name: the statement takes the umask and the
// process's user, whatever the old file's mode and owner were.

struct ReplacedCase {
  std::string name;
  std::string dest;
  std::string at;
  mode_t mode;
  bool anotherUser;  // owned by nobody (needs root)
};

void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.name; }

std::vector<ReplacedCase> replacedCases() {
  std::vector<ReplacedCase> cases;
  for (const auto& [dest, at] : std::vector<std::pair<std::string, std::string>>{
           {"Disco", "estado.pdf"}, {"MetaFile", "estado.wsy"}, {"MetaFile", "estado001.wmf"}}) {
    const std::string prefix = dest + (at == "estado.wsy" ? "_Index" : at == "estado001.wmf" ? "_FirstPage" : "");
    cases.push_back({prefix + "_SetuidOfAnotherUser", dest, at, 06755, true});
    cases.push_back({prefix + "_WritableByAnybody", dest, at, 0666, false});
  }
  return cases;
}

class ReplacedFile : public OutputNames, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(ReplacedFile, PassesNeitherItsModeNorItsOwner) {
  const ReplacedCase& c = GetParam();
  if (c.anotherUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (run as root, as CI does)";
  fs::create_directories(folder());
  const fs::path name = folder() / c.at;
  std::ofstream(name) << "el archivo de antes";
  if (c.anotherUser) {
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0) << std::strerror(errno);
  }
  ASSERT_EQ(::chmod(name.c_str(), c.mode), 0) << std::strerror(errno);  // after chown, which clears setuid
  struct stat old {};
  ASSERT_EQ(::lstat(name.c_str(), &old), 0);

  const Outcome r = print(kTwoPages, c.dest, base(folder(), c.dest));

  EXPECT_TRUE(endedWith(r, 0));
  for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
    SCOPED_TRACE(entry.path().string());
    struct stat made {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &made), 0);
    EXPECT_TRUE(S_ISREG(made.st_mode));
    EXPECT_EQ(made.st_mode & 07777, 0666u & ~kUmask) << "the umask's mode";
    EXPECT_EQ(made.st_uid, ::geteuid());
    EXPECT_EQ(made.st_gid, ::getegid());
  }
  EXPECT_NE(identityOf(name).inode, old.st_ino) << "the old file was written through, not replaced";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedFile, ::testing::ValuesIn(replacedCases()),
                         [](const ::testing::TestParamInfo<ReplacedCase>& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------
// A "MetaFile" export owns its page set: pages of earlier, longer exports
// of the same base go with the new index; other files of the folder stay.

TEST_F(OutputNames, AShorterExportLeavesOnlyItsOwnPages) {
  fs::create_directories(folder());
  const Outcome longer = print(kTwoPages, "MetaFile", folder() / "estado");
  ASSERT_TRUE(endedWith(longer, 0));
  // Left by a still longer export before it, and files of other names.
  fs::copy_file(folder() / "estado002.wmf", folder() / "estado003.wmf");
  for (const char* other : {"estado.txt", "estado005.wmf", "otro002.wmf", "estado002.wmf.bak"})
    std::ofstream(folder() / other) << "otro archivo";
  const FolderState others = [&] {
    FolderState s = folderState(folder());
    for (const char* ours : {"estado.wsy", "estado001.wmf", "estado002.wmf", "estado003.wmf"}) s.erase(ours);
    return s;
  }();

  const Outcome shorter = print(kOnePage, "MetaFile", folder() / "estado");

  ASSERT_TRUE(endedWith(shorter, 0));
  FolderState after = folderState(folder());
  EXPECT_EQ(indexedPages(folder() / "estado.wsy"), std::vector<std::string>{(folder() / "estado001.wmf").string()});
  EXPECT_NO_THROW(pageTexts(folder() / "estado001.wmf"));
  after.erase("estado.wsy");
  after.erase("estado001.wmf");
  EXPECT_TRUE(unchanged(others, after)) << "only the new export's files and the others";
}

}  // namespace
