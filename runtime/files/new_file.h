// A new version of a file, written beside it and put in its place whole or
// not at all.
//
// The new file has no name while it is written (O_TMPFILE in the target's
// folder): a process killed meanwhile leaves nothing behind, and the old
// file stays byte for byte. Only when every byte was written and synced to
// the disk does it get a hidden temporary name, and is renamed over the
// target, then closed. The rename replaces a regular file or a symbolic
// link at the target's name (a link is replaced, never followed). The new
// file takes the process's umask (0666 less it), never the mode or the
// owner of the file it replaces.
//
// A device or a FIFO at the target's name is written into, as a plain open
// of it would: never renamed over, never synced. It is opened when the new
// file is (without waiting: a FIFO that nobody reads fails at once with
// ENXIO), and the bytes are held in memory and written into it when the
// file is put in place, the moment a file would have been renamed there.
// A folder (EISDIR), a socket (ENXIO) or a symbolic link to a device, FIFO
// or socket, or through /proc (/dev/stdout: a file the process has open),
// at the name is refused (ELOOP: the link is neither followed nor
// replaced).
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

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "runtime/files/files.h"

namespace rt::files {

// How the new file is kept while it is written: without a name where the
// file system allows it, or under its hidden temporary name from the start
// (what file systems without unnamed files get anyway).
enum class Staging { Unnamed, Named };

// Hidden temporary names drawn from one random engine, seeded once: a
// writer of many files (the pages of an export) shares one among them.
class TemporaryNames {
 public:
  TemporaryNames();
  std::string next();

 private:
  std::mt19937_64 engine_;
};

// What a new file may do with the name it is to take.
struct TargetCheck {
  int error = 0;             // why the name cannot be taken; 0 when it can
  bool writtenInto = false;  // a device or a FIFO: written into, not replaced
};
// Judges what stands at `target` now, by its own type (lstat), as the
// header says. Whether a regular file there may be replaced by this user
// is the caller's policy, not judged here.
TargetCheck checkTarget(const std::string& target);

class NewFile {
 public:
  // `names`, when given, draws the temporary names and must outlive the
  // file; else the file seeds an engine of its own when it needs one.
  explicit NewFile(std::string target, Staging staging = Staging::Unnamed, TemporaryNames* names = nullptr);
  ~NewFile();  // a file not put in place is discarded
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Starts the new file in the target's folder (or opens the device or
  // FIFO at the target's name).
  bool open();
  bool write(std::string_view bytes);
  // Asks the disk to start taking the written bytes, without waiting for
  // it: a writer of many files starts each before it waits for the first
  // (finish), so that the disk takes them together.
  void startSync();
  // Syncs the written bytes to the disk: after it, only putting the file
  // in place is left.
  bool finish();
  // Names and renames the finished file over the target, then closes it
  // (or writes the bytes into the device or FIFO). The folder itself is
  // not synced (syncFolder, once for several files).
  bool putInPlace();
  // Drops the new file; the target is left as it was.
  void discard();

  int error() const { return error_; }
  const std::string& target() const { return target_; }
  bool inPlace() const { return placed_; }
  // The target is a device or a FIFO, written into rather than replaced.
  bool writesInto() const { return writesInto_; }

 private:
  bool fail(int error);
  bool openInto();
  bool openBeside();
  bool openNamed();
  bool name();
  bool renameOverTarget();
  bool writeIntoTarget();
  std::string nextTemporary();

  std::string target_;
  std::string folder_;
  std::string temporary_;  // the hidden name it has, if any
  Staging staging_;
  TemporaryNames* names_;  // not owned; null: ownNames_ when needed
  std::optional<TemporaryNames> ownNames_;
  UniqueFd fd_;
  std::string held_;  // the bytes for a device or FIFO, until put in place
  int error_ = 0;
  bool finished_ = false;
  bool placed_ = false;
  bool writesInto_ = false;
};

// Removes the temporary files of NewFile that writers killed in the
// folder left: only this user's, and only those no process holds.
// Best effort: what cannot be removed stays.
void removeAbandonedTemporaries(const std::string& folder);

// True for a name NewFile gives its temporary files.
bool isTemporaryName(std::string_view fileName);

}  // namespace rt::files
