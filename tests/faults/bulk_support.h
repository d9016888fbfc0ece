// What the fault tests of `lnstm print-all` share: a scratch folder with a
// short name (the output bases must fit the 60 characters of the device
// settings), a demo database of its own, runs with the clock fixed (so
// that a statement made again from the same data is the same bytes), and
// the whole tree of an output folder byte for byte.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/bulk/manifest.h"
#include "payroll/data/data_library.h"
#include "tests/faults/child_run.h"
#include "tests/faults/output_files.h"
#include "tests/support/test_database.h"

namespace lnstm::faults {

inline constexpr const char* kFixedNow = "2026-12-22T10:30:00";

using lnstm::test::executeOn;

// Every entry under a folder but its manifest, by its path inside it.
inline FolderState treeState(const fs::path& folder) {
  FolderState tree;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    if (relative == app::bulk::kManifestName) continue;
    FileState f;
    const fs::file_status s = entry.symlink_status();
    if (fs::is_regular_file(s)) {
      f.kind = FileState::Kind::Regular;
      f.bytes = readWholeFile(entry.path());
    } else if (fs::is_directory(s)) {
      f.kind = FileState::Kind::Folder;
    } else if (fs::is_symlink(s)) {
      f.kind = FileState::Kind::Symlink;
      f.target = fs::read_symlink(entry.path()).string();
    }
    tree[relative] = f;
  }
  return tree;
}

// Whether some process holds the lock of a run on the folder.
inline bool folderLocked(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

class BulkFaultTest : public ::testing::Test {
 protected:
  BulkFaultTest() { child_.setEnv("LNSTM_FIXED_NOW", kFixedNow); }

  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }

  // A demo database of the test's own, with `sql` run on it.
  std::string demoDatabase(const std::vector<std::string>& sql = {}) {
    const std::string db = (scratch() / "payroll.sqlite").string();
    const Outcome made = child_.run({"init-demo", db});
    if (!made.exited || made.status != 0) throw std::runtime_error("lnstm init-demo failed: " + made.describe());
    executeOn(db, sql);
    return db;
  }

  static std::vector<std::string> printAllArgs(const std::string& db, const fs::path& out,
                                               std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"print-all", "--db", db, "--out-dir", out.string(), "--company", "Pruebas S.A.",
                                  "--user", "prueba"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  Outcome printAll(const std::string& db, const fs::path& out, std::vector<std::string> extra = {},
                   const Moment& moment = {}) {
    return child_.run(printAllArgs(db, out, std::move(extra)), moment);
  }

  QTemporaryDir scratch_{QStringLiteral("/tmp/lnb-XXXXXX")};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

}  // namespace lnstm::faults
