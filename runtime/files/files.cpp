// File-system helpers of the run time.
#include "runtime/files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace rt::files {

// An error from this close is lost, so a caller that must know of it calls close() first; that
// leaves fd_ at -1 and nothing to do here.
UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, a move onto itself would close the descriptor and then keep its closed
  // number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails; it is never
  // closed a second time.
  const int result = ::close(release());
  return result == 0 ? 0 : errno;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Looping on a write of zero bytes would never end, since nothing is taken off the front.
    if (written == 0) return EIO;  // a regular file that takes nothing more
    // If 4 of 10 bytes were taken, the next round starts at the fifth with 6 left.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int makeFolders(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return 0;
  // Only in these two categories is the value an errno number that describe() can word; others
  // become EIO. A folder that already exists is no error.
  return error.category() == std::system_category() || error.category() == std::generic_category()
             ? error.value()
             : EIO;
}

int syncFolder(const std::string& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  // The result, errno included, is settled before fd's destructor closes the folder, so that close
  // cannot change it.
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the substring below would be empty, which names no folder.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string describe(int error) {
  switch (error) {
    case 0: return "sin error";
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EROFS: return "el disco es de solo lectura";
    case EACCES:
    case EPERM: return "no hay permiso para escribir";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EISDIR: return "hay una carpeta con ese nombre";
    case EIO: return "error de lectura o escritura en el disco";
    case EMFILE:
    case ENFILE: return "hay demasiados archivos abiertos";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EFBIG: return "el archivo es demasiado grande";
    // ENXIO and ELOOP are worded for what checkTarget and NewFile::openInto find at a target, not
    // for their general meaning.
    case ENXIO: return "nadie lee el archivo especial con ese nombre (una tubería sin lector o un socket)";
    case EPIPE: return "quien leía el archivo especial lo cerró antes del final";
    case ELOOP: return "hay con ese nombre un enlace simbólico a un archivo especial o abierto";
    default: return std::string("error del sistema (") + std::strerror(error) + ")";
  }
}

void allowOpenFiles(std::size_t files) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Room for what the process already has open besides the new files.
  const rlim_t wanted = static_cast<rlim_t>(files) + 64;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  // With 300 files, 364 are wanted: a soft limit of 256 becomes 364 under a hard limit of 4096,
  // but 320 under one of 320. The caller isn't told of a shortfall.
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool takeAbandonedLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere and any other failure both give false, so removeIfAbandoned leaves the
    // file alone when in doubt.
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace rt::files
