// Preloaded into the lnstm command by the tests of failing syncs: makes
// fsync, fdatasync and syncfs fail as a failing disk makes them fail, and
// writes down every file that got a name while bytes written to it were
// not yet synced.
//
//   LNSTM_SYNC_FAIL=GLOB        the syncs of a descriptor whose path (as
//                               /proc/self/fd shows it: an unnamed file is
//                               "FOLDER/#INODE (deleted)") matches the
//                               fnmatch pattern fail with EIO, and sync
//                               nothing;
//   LNSTM_SYNC_FAIL_AFTER=N     but the first N of them succeed;
//   LNSTM_SYNC_LOG=FILE         one line "named before synced: NAME" for
//                               each rename or link of such a file.
//
// A file is unsynced from a write to it until an fsync or fdatasync of it,
// or a syncfs of its file system, succeeds.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

namespace {

using FileId = std::pair<dev_t, ino_t>;

struct Unsynced {
  std::mutex lock;
  std::set<FileId> files;
};

// Never destroyed: the process goes on writing while it exits.
Unsynced& unsynced() {
  alignas(Unsynced) static unsigned char storage[sizeof(Unsynced)];
  static Unsynced* const state = new (storage) Unsynced;
  return *state;
}

// The function this library stands in front of.
template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string pathOf(int fd) {
  char buffer[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(self.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Whether this sync is one that fails: it matches, and the first N
// matching ones have gone by.
bool failsNow(int fd) {
  static std::atomic<long> matched{0};
  const char* glob = std::getenv("LNSTM_SYNC_FAIL");
  if (glob == nullptr || fnmatch(glob, pathOf(fd).c_str(), 0) != 0) return false;
  const char* after = std::getenv("LNSTM_SYNC_FAIL_AFTER");
  const long spared = after != nullptr ? std::atol(after) : 0;
  return matched.fetch_add(1) >= spared;
}

void wrote(int fd) {
  struct stat s {};
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) return;
  Unsynced& u = unsynced();
  const std::lock_guard<std::mutex> hold(u.lock);
  u.files.insert({s.st_dev, s.st_ino});
}

void synced(int fd, bool wholeFileSystem) {
  struct stat s {};
  if (fstat(fd, &s) != 0) return;
  Unsynced& u = unsynced();
  const std::lock_guard<std::mutex> hold(u.lock);
  if (!wholeFileSystem) {
    u.files.erase({s.st_dev, s.st_ino});
    return;
  }
  for (auto f = u.files.begin(); f != u.files.end();) f = f->first == s.st_dev ? u.files.erase(f) : std::next(f);
}

// A file that takes a name: logged when it holds unsynced bytes.
void named(bool found, const struct stat& s, const char* name) {
  if (!found) return;
  bool unsyncedFile = false;
  {
    Unsynced& u = unsynced();
    const std::lock_guard<std::mutex> hold(u.lock);
    unsyncedFile = u.files.contains({s.st_dev, s.st_ino});
  }
  const char* log = std::getenv("LNSTM_SYNC_LOG");
  if (!unsyncedFile || log == nullptr) return;
  if (std::FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "named before synced: %s\n", name);
    std::fclose(f);
  }
}

void namedAt(int dirfd, const char* path, int flags, const char* name) {
  struct stat s {};
  const bool found = (flags & AT_EMPTY_PATH) != 0 && path[0] == '\0' ? fstat(dirfd, &s) == 0
                                                                      : fstatat(dirfd, path, &s, flags & AT_SYMLINK_NOFOLLOW) == 0;
  named(found, s, name);
}

using SyncCall = int (*)(int);

int sync(SyncCall call, bool wholeFileSystem, int fd) {
  if (failsNow(fd)) {
    errno = EIO;
    return -1;
  }
  const int result = call(fd);
  if (result == 0) synced(fd, wholeFileSystem);
  return result;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t n) {
  static const auto call = real<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t result = call(fd, bytes, n);
  if (result > 0) wrote(fd);
  return result;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t at) {
  static const auto call = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t result = call(fd, bytes, n, at);
  if (result > 0) wrote(fd);
  return result;
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t at) {
  static const auto call = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const ssize_t result = call(fd, bytes, n, at);
  if (result > 0) wrote(fd);
  return result;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  static const auto call = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  const ssize_t result = call(fd, parts, count);
  if (result > 0) wrote(fd);
  return result;
}

int fsync(int fd) {
  static const auto call = real<SyncCall>("fsync");
  return sync(call, false, fd);
}
int fdatasync(int fd) {
  static const auto call = real<SyncCall>("fdatasync");
  return sync(call, false, fd);
}
int syncfs(int fd) {
  static const auto call = real<SyncCall>("syncfs");
  return sync(call, true, fd);
}

int rename(const char* from, const char* to) {
  namedAt(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW, to);
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  namedAt(fromDir, from, AT_SYMLINK_NOFOLLOW, to);
  return real<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  namedAt(fromDir, from, AT_SYMLINK_NOFOLLOW, to);
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  namedAt(AT_FDCWD, from, AT_SYMLINK_NOFOLLOW, to);
  return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  namedAt(fromDir, from, (flags & AT_EMPTY_PATH) | ((flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW), to);
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

}  // extern "C"
