// New versions of files put in place whole or not at all.
#include "runtime/files/new_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace rt::files {
namespace {

constexpr std::string_view kTemporaryPrefix = ".lnstm-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLetters = 6;

// The open file is still the one at `path`.
bool stillAt(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Kernels or file systems without O_TMPFILE answer one of these.
bool unnamedFilesUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

bool isStream(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode); }

// A reader of a FIFO that goes away raises SIGPIPE, which would end the
// process: the signal is blocked on this thread while it writes, and one
// the write raised is taken back, so that the failure is the write's EPIPE.
int writeWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  const bool pendingBefore = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  sigset_t saved;
  ::pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  const int error = writeAll(fd, bytes);
  if (error == EPIPE && !pendingBefore) {
    const timespec none{0, 0};
    while (::sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return error;
}

// A chain of symbolic links that passes through /proc (/dev/stdout is
// one: a link to /proc/self/fd/1) stands for a file the process has open,
// whatever that file is: the system's own link, not an output to replace.
bool leadsThroughProc(const std::string& link) {
  std::string at = link;
  for (int hop = 0; hop < 40; ++hop) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
    const std::string next(buffer.data(), static_cast<std::size_t>(n));
    at = next.starts_with('/') ? next : folderOf(at) + "/" + next;
    struct statfs folder {};
    if (::statfs(folderOf(at).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC) return true;
    struct stat s {};
    if (::lstat(at.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return false;
  }
  return false;
}

}  // namespace

TemporaryNames::TemporaryNames() : engine_(std::random_device()()) {}

std::string TemporaryNames::next() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(engine_)];
  name += kTemporarySuffix;
  return name;
}

TargetCheck checkTarget(const std::string& target) {
  struct stat at {};
  if (::lstat(target.c_str(), &at) != 0) return {errno == ENOENT ? 0 : errno, false};
  if (S_ISDIR(at.st_mode)) return {EISDIR, false};
  if (S_ISSOCK(at.st_mode)) return {ENXIO, false};
  if (isStream(at.st_mode)) return {0, true};
  if (S_ISLNK(at.st_mode)) {
    // A link to what may not be renamed over, or is written into, would
    // have to be followed: it is left alone instead.
    struct stat linked {};
    if (::stat(target.c_str(), &linked) == 0 && (isStream(linked.st_mode) || S_ISSOCK(linked.st_mode)))
      return {ELOOP, false};
    if (leadsThroughProc(target)) return {ELOOP, false};
  }
  return {};
}

NewFile::NewFile(std::string target, Staging staging, TemporaryNames* names)
    : target_(std::move(target)), folder_(folderOf(target_)), staging_(staging), names_(names) {}

NewFile::~NewFile() {
  if (!placed_) discard();
}

NewFile::NewFile(NewFile&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      staging_(other.staging_),
      names_(other.names_),
      ownNames_(std::move(other.ownNames_)),
      fd_(std::move(other.fd_)),
      held_(std::move(other.held_)),
      error_(other.error_),
      finished_(other.finished_),
      placed_(std::exchange(other.placed_, true)),
      writesInto_(other.writesInto_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (!placed_) discard();
    target_ = std::move(other.target_);
    folder_ = std::move(other.folder_);
    temporary_ = std::exchange(other.temporary_, std::string());
    staging_ = other.staging_;
    names_ = other.names_;
    ownNames_ = std::move(other.ownNames_);
    fd_ = std::move(other.fd_);
    held_ = std::move(other.held_);
    error_ = other.error_;
    finished_ = other.finished_;
    placed_ = std::exchange(other.placed_, true);
    writesInto_ = other.writesInto_;
  }
  return *this;
}

std::string NewFile::nextTemporary() {
  if (names_ == nullptr && !ownNames_) ownNames_.emplace();
  return folder_ + "/" + (names_ != nullptr ? names_ : &*ownNames_)->next();
}

// A failed file is dropped at once: nothing of it stays on the disk while
// the caller reports the failure.
bool NewFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  discard();
  return false;
}

bool NewFile::open() {
  if (error_ != 0 || fd_.valid()) return fail(EBADF);
  const TargetCheck check = checkTarget(target_);
  if (check.error != 0) return fail(check.error);
  if (check.writtenInto && openInto()) return true;
  if (error_ != 0) return false;
  return openBeside();
}

// The device or FIFO itself, opened as a plain open would but without
// waiting for a reader, and without following a link that took its place
// meanwhile. Something else found there now is replaced as a file is.
bool NewFile::openInto() {
  UniqueFd fd(::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return fail(errno);  // ELOOP: a link took its place
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return fail(errno);
  if (!isStream(opened.st_mode)) return false;
  // Its writes wait, as a plain open's would, now that a reader is there.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
  fd_ = std::move(fd);
  writesInto_ = true;
  return true;
}

bool NewFile::openBeside() {
  if (staging_ == Staging::Unnamed) fd_ = UniqueFd(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (staging_ == Staging::Named || (!fd_.valid() && unnamedFilesUnsupported(errno))) return openNamed();
  if (!fd_.valid()) return fail(errno);
  // Held until the file is at its target's name: a temporary with a lock
  // on it is being written by a live process.
  if (::flock(fd_.get(), LOCK_EX) != 0) return fail(errno);
  return true;
}

bool NewFile::openNamed() {
  for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
    const std::string candidate = nextTemporary();
    UniqueFd fd(::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno != EEXIST) return fail(errno);
      continue;
    }
    // Locked at once; in the instant before, another writer clearing the
    // folder may have taken the unlocked file for abandoned: then it is
    // no longer at its name, and another name is tried.
    if (::flock(fd.get(), LOCK_EX) != 0) {
      const int error = errno;
      ::unlink(candidate.c_str());
      return fail(error);
    }
    if (!stillAt(fd.get(), candidate)) continue;
    fd_ = std::move(fd);
    temporary_ = candidate;
  }
  return fd_.valid() || fail(EEXIST);
}

bool NewFile::write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (!fd_.valid() || finished_) return fail(EBADF);
  if (writesInto_) {
    held_.append(bytes);
    return true;
  }
  if (const int error = writeAll(fd_.get(), bytes); error != 0) return fail(error);
  return true;
}

void NewFile::startSync() {
  // Only a request: whether the bytes reached the disk is finish()'s to
  // say, so a refusal here (a file system without it) changes nothing.
  if (error_ == 0 && fd_.valid() && !writesInto_) ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool NewFile::finish() {
  if (error_ != 0) return false;
  if (!fd_.valid()) return fail(EBADF);
  // Delayed allocation and network file systems tell a full disk or a
  // failed write only here. A device or FIFO keeps no bytes to sync.
  if (!writesInto_ && ::fsync(fd_.get()) != 0) return fail(errno);
  finished_ = true;
  return true;
}

// The unnamed file gets a hidden name beside the target, through the
// process's own view of its descriptor (or, without /proc, the descriptor
// itself, which needs a privilege).
bool NewFile::name() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = nextTemporary();
    int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
      result = ::linkat(fd_.get(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
    if (result == 0) {
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) return fail(errno);
  }
  return fail(EEXIST);
}

bool NewFile::putInPlace() {
  if (error_ != 0) return false;
  if (placed_) return true;
  if (!finished_ && !finish()) return false;
  return writesInto_ ? writeIntoTarget() : renameOverTarget();
}

bool NewFile::renameOverTarget() {
  // What stands at the name is judged again: a device, FIFO, socket or
  // folder put there since the file was opened is not renamed over.
  if (const TargetCheck check = checkTarget(target_); check.error != 0 || check.writtenInto)
    return fail(check.error != 0 ? check.error : EEXIST);
  if (temporary_.empty() && !name()) return false;
  // Renamed while it is open, so its lock holds to the end: closed first,
  // the temporary would look abandoned to another writer clearing the
  // folder, who would remove it under this rename.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  placed_ = true;
  // The bytes were synced before; a close that fails now is told all the
  // same, never passed over.
  if (const int error = fd_.close(); error != 0) {
    error_ = error;
    return false;
  }
  return true;
}

bool NewFile::writeIntoTarget() {
  if (const int error = writeWithoutSigpipe(fd_.get(), held_); error != 0) return fail(error);
  held_.clear();
  placed_ = true;
  if (const int error = fd_.close(); error != 0) {
    error_ = error;
    return false;
  }
  return true;
}

void NewFile::discard() {
  fd_.close();
  held_.clear();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool isTemporaryName(std::string_view fileName) {
  if (fileName.size() != kTemporaryPrefix.size() + kRandomLetters + kTemporarySuffix.size()) return false;
  if (!fileName.starts_with(kTemporaryPrefix) || !fileName.ends_with(kTemporarySuffix)) return false;
  const std::string_view letters = fileName.substr(kTemporaryPrefix.size(), kRandomLetters);
  for (const char c : letters)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  return true;
}

namespace {

// The file at `path` is a temporary of this user that no writer holds:
// it is removed, unless another file has taken its name meanwhile.
void removeIfAbandoned(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return;
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return;
  if (!takeAbandonedLock(fd.get())) return;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
  ::unlink(path.c_str());
}

}  // namespace

void removeAbandonedTemporaries(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (isTemporaryName(entry->path().filename().native())) removeIfAbandoned(entry->path().native());
  }
}

}  // namespace rt::files
