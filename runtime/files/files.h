// File-system helpers of the run time: an owned file descriptor, writes
// that report every failure with its system error number, the making and
// syncing of folders, the Spanish words for a failure, and whether the
// process that holds a lock on a file or folder is gone.
//
// Failures are error numbers (errno values), 0 meaning none, so that the
// caller can name the file and say what went wrong in the user's words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt::files {

// A file descriptor that is closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now and says whether the close succeeded (0) or its errno.
  int close();

 private:
  int fd_ = -1;
};

// Writes all the bytes, going on after partial writes and interruptions;
// 0 or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Makes the folder and every missing parent; 0 or the errno of the step
// that failed (ENOTDIR when a file stands where a folder must be).
int makeFolders(const std::string& folder);

// Makes the folder's entries (new names, renames, removals) durable.
int syncFolder(const std::string& folder);

// The folder of a path: what precedes its last slash; "." for a bare name.
std::string folderOf(const std::string& path);

// What a failure means, in Spanish, for a message to the user.
std::string describe(int error);

// Raises the process's soft limit of open files towards its hard limit so
// that at least `files` more can be open at once (an export keeps every
// page open until all are written); never lowers it.
void allowOpenFiles(std::size_t files);

// True when no process holds a lock on the open file or folder: its owner,
// which locks it for as long as it uses it, is gone. The lock is taken
// and kept while `fd` stays open, so that no other process takes the file
// or folder up meanwhile.
bool takeAbandonedLock(int fd);

}  // namespace rt::files
