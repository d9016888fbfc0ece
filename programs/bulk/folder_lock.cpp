// The lock of a folder of statements in bulk (folder_lock.h).
#include "programs/bulk/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace app::bulk {

FolderLock::FolderLock(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.valid()) {
    failure_ = "No se pudo abrir la carpeta " + folder + ": " + rt::files::describe(errno);
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // Only a lock another process holds stops the run: a file system that
  // has no locks (ENOLCK, EOPNOTSUPP) cannot tell two runs apart anyway.
  if (result != 0 && errno == EWOULDBLOCK)
    failure_ = "La carpeta " + folder + " está en uso por otra ejecución que produce estados en ella; " +
               "vuelva a intentarlo cuando termine";
}

}  // namespace app::bulk
