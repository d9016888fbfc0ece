// A new version of a file, written beside it and put in its place whole or
// not at all.
//
// The new file has no name while it is written (O_TMPFILE in the target's
// folder): a process killed meanwhile leaves nothing behind, and the old
// file stays byte for byte. Only when every byte was written and synced to
// the disk does it get a hidden temporary name, is closed, and is renamed
// over the target. The rename replaces what stands at the target's name,
// a symbolic link included, and never writes through it.
//
// On file systems without unnamed files it is written under the hidden
// temporary name from the start, removed on every failure. A temporary
// name is ".lnstm-XXXXXX.tmp"; the file is locked (flock) while its writer
// holds it, so removeAbandonedTemporaries can tell one that a killed
// writer left from one being written.
//
// The first failure sticks: later steps do nothing and fail, and error()
// tells the errno of the step that failed.
#pragma once

#include <string>
#include <string_view>

#include "runtime/files/files.h"

namespace rt::files {

// How the new file is kept while it is written: without a name where the
// file system allows it, or under its hidden temporary name from the start
// (what file systems without unnamed files get anyway).
enum class Staging { Unnamed, Named };

class NewFile {
 public:
  explicit NewFile(std::string target, Staging staging = Staging::Unnamed);
  ~NewFile();  // a file not put in place is discarded
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Starts the new file in the target's folder, with the permissions of
  // the file it will replace (else 0666 less the umask).
  bool open();
  bool write(std::string_view bytes);
  // Syncs the written bytes to the disk: after it, only putting the file
  // in place is left.
  bool finish();
  // Names, closes and renames the finished file over the target. The
  // folder itself is not synced (syncFolder, once for several files).
  bool putInPlace();
  // Drops the new file; the target is left as it was.
  void discard();

  int error() const { return error_; }
  const std::string& target() const { return target_; }
  bool inPlace() const { return placed_; }

 private:
  bool fail(int error);
  bool name();

  std::string target_;
  std::string folder_;
  std::string temporary_;  // the hidden name it has, if any
  Staging staging_;
  UniqueFd fd_;
  int error_ = 0;
  bool finished_ = false;
  bool placed_ = false;
};

// Removes the temporary files of NewFile that writers killed in the
// folder left: only this user's, and only those no process holds.
// Best effort: what cannot be removed stays.
void removeAbandonedTemporaries(const std::string& folder);

// True for a name NewFile gives its temporary files.
bool isTemporaryName(std::string_view fileName);

}  // namespace rt::files
