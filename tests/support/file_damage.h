// Real damage to folders for the output tests: a small tmpfs that fills
// up, a read-only view of a folder (a read-only bind mount) and an
// immutable folder. Each is undone when it goes. They need root, which
// ignores mode bits; LNSTM_REQUIRE_ROOT() skips a test without it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace lnstm::test {

#define LNSTM_REQUIRE_ROOT()                                                              \
  do {                                                                                    \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: mounts file systems, sets flags"; \
  } while (false)

// A tmpfs of `bytes` (rounded to pages) mounted on `folder`, which is made.
class SmallDisk {
 public:
  SmallDisk(std::string folder, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Fills the disk with a file of its own until only `bytes` are free.
  bool fillLeaving(std::size_t bytes);
  std::size_t freeBytes() const;

 private:
  std::string folder_;
  std::string error_;
  bool mounted_ = false;
};

// `folder` seen read-only at `view` (made), through a bind mount.
class ReadOnlyView {
 public:
  ReadOnlyView(const std::string& folder, std::string view);
  ~ReadOnlyView();
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string view_;
  std::string error_;
  bool mounted_ = false;
};

// The immutable flag on `path` (chattr +i): nothing in a folder so marked
// can be made, renamed or removed, by root neither.
class Immutable {
 public:
  explicit Immutable(std::string path);
  ~Immutable();
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool set() const { return set_; }
  const std::string& error() const { return error_; }

 private:
  bool change(bool on);
  std::string path_;
  std::string error_;
  bool set_ = false;
};

// The names in a folder, sorted; and the bytes of a file ("" if none).
std::vector<std::string> namesIn(const std::string& folder);
std::string bytesOf(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

}  // namespace lnstm::test
