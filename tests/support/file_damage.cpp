// Real damage to folders for the output tests.
#include "tests/support/file_damage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace lnstm::test {

namespace {

// Puts real folders into states where writes fail, and reads and writes names and bytes so a test
// can check the outcome. Each class acts in its constructor, records whether that worked in a
// flag, and undoes it in the destructor only if the flag is set. A failed mount or flag change
// does not throw but leaves its reason in error_. That reason comes from errno, so it is built
// before any clean-up call that could overwrite errno.
std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

SmallDisk::SmallDisk(std::string folder, std::size_t bytes) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) error_ = why("mount tmpfs on " + folder_);
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

// The result is 0 both on a full disk and when statvfs fails, so 0 alone does not prove the disk
// is full.
std::size_t SmallDisk::freeBytes() const {
  struct statvfs s {};
  if (::statvfs(folder_.c_str(), &s) != 0) return 0;
  return static_cast<std::size_t>(s.f_bavail) * s.f_frsize;
}

// Writes until the disk refuses more, then cuts the tail off the filler. With 1048576 bytes
// written and 4096 wanted, the file is cut to 1044480. tmpfs frees whole pages, so a size that is
// not a multiple of the page size ends in false.
bool SmallDisk::fillLeaving(std::size_t bytes) {
  const std::string filler = folder_ + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {}
  const off_t full = ::lseek(fd, 0, SEEK_END);
  const off_t kept = std::max<off_t>(0, full - static_cast<off_t>(bytes));
  const bool done = ::ftruncate(fd, kept) == 0;
  ::close(fd);
  return done && freeBytes() == bytes;
}

ReadOnlyView::ReadOnlyView(const std::string& folder, std::string view) : view_(std::move(view)) {
  fs::create_directories(view_);
  if (::mount(folder.c_str(), view_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    error_ = why("bind " + folder + " on " + view_);
    return;
  }
  mounted_ = true;
  // Linux ignores MS_RDONLY on the call that creates a bind mount, so read-only needs this second
  // call. If it fails, the view is still writable and is detached again.
  if (::mount(nullptr, view_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    error_ = why("remount " + view_ + " read-only");
    ::umount2(view_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

ReadOnlyView::~ReadOnlyView() {
  if (mounted_) ::umount2(view_.c_str(), MNT_DETACH);
}

Immutable::Immutable(std::string path) : path_(std::move(path)) { set_ = change(true); }

Immutable::~Immutable() {
  if (set_) change(false);
}

bool Immutable::change(bool on) {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    error_ = why("open " + path_);
    return false;
  }
  int flags = 0;
  // FS_IOC_SETFLAGS replaces the whole set of flags, so the current ones are read first and only
  // the immutable bit changes.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) error_ = why("set the immutable flag of " + path_);
  ::close(fd);
  return done;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overload, a folder that cannot be opened gives an empty list. Iteration
  // order is unspecified, hence the sort.
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace lnstm::test
