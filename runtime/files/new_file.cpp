// New versions of files put in place whole or not at all.
#include "runtime/files/new_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace rt::files {
namespace {

constexpr std::string_view kTemporaryPrefix = ".lnstm-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLetters = 6;

std::string temporaryName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name(kTemporaryPrefix);
  for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(random)];
  name += kTemporarySuffix;
  return name;
}

// The permissions the new file takes: those of the regular file it
// replaces, so that replacing a file does not widen or narrow who may
// read it; none to keep for anything else.
bool permissionsToKeep(const std::string& target, mode_t& mode) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return false;
  mode = old.st_mode & 07777;
  return true;
}

// The open file is still the one at `path`.
bool stillAt(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Kernels or file systems without O_TMPFILE answer one of these.
bool unnamedFilesUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

NewFile::NewFile(std::string target, Staging staging)
    : target_(std::move(target)), folder_(folderOf(target_)), staging_(staging) {}

NewFile::~NewFile() {
  if (!placed_) discard();
}

NewFile::NewFile(NewFile&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      staging_(other.staging_),
      fd_(std::move(other.fd_)),
      error_(other.error_),
      finished_(other.finished_),
      placed_(std::exchange(other.placed_, true)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (!placed_) discard();
    target_ = std::move(other.target_);
    folder_ = std::move(other.folder_);
    temporary_ = std::exchange(other.temporary_, std::string());
    staging_ = other.staging_;
    fd_ = std::move(other.fd_);
    error_ = other.error_;
    finished_ = other.finished_;
    placed_ = std::exchange(other.placed_, true);
  }
  return *this;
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
  if (staging_ == Staging::Unnamed) fd_ = UniqueFd(::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (staging_ == Staging::Named || (!fd_.valid() && unnamedFilesUnsupported(errno))) {
    for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
      const std::string candidate = folder_ + "/" + temporaryName();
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
    if (!fd_.valid()) return fail(EEXIST);
  }
  if (!fd_.valid()) return fail(errno);
  // Held until the file is at its target's name: a temporary with a lock
  // on it is being written by a live process.
  if (temporary_.empty() && ::flock(fd_.get(), LOCK_EX) != 0) return fail(errno);
  if (mode_t mode = 0; permissionsToKeep(target_, mode) && ::fchmod(fd_.get(), mode) != 0) return fail(errno);
  return true;
}

bool NewFile::write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (!fd_.valid() || finished_) return fail(EBADF);
  if (const int error = writeAll(fd_.get(), bytes); error != 0) return fail(error);
  return true;
}

bool NewFile::finish() {
  if (error_ != 0) return false;
  if (!fd_.valid()) return fail(EBADF);
  // Delayed allocation and network file systems tell a full disk or a
  // failed write only here.
  if (::fsync(fd_.get()) != 0) return fail(errno);
  finished_ = true;
  return true;
}

// The unnamed file gets a hidden name beside the target, through the
// process's own view of its descriptor (or, without /proc, the descriptor
// itself, which needs a privilege).
bool NewFile::name() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder_ + "/" + temporaryName();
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

void NewFile::discard() {
  fd_.close();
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
