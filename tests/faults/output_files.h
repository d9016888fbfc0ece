// What an output folder holds and what a statement's export says, for the
// fault-injection tests: the files of a folder byte for byte, the pages an
// index names, the texts of a page image, and small file systems of the
// test's own (tmpfs mounts, which need root).
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/wmf/metafile.h"
#include "tests/faults/child_run.h"

namespace lnstm::faults {

struct FileState {
  enum class Kind { Regular, Symlink, Folder, Other } kind = Kind::Other;
  std::string bytes;   // a regular file's contents
  std::string target;  // a symbolic link's target
  friend bool operator==(const FileState&, const FileState&) = default;
};

// The entries of a folder (not of its subfolders), by name.
using FolderState = std::map<std::string, FileState>;

inline FolderState folderState(const fs::path& folder) {
  FolderState state;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return state;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    FileState f;
    const fs::file_status s = entry.symlink_status();
    if (fs::is_symlink(s)) {
      f.kind = FileState::Kind::Symlink;
      f.target = fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(s)) {
      f.kind = FileState::Kind::Regular;
      f.bytes = readWholeFile(entry.path());
    } else if (fs::is_directory(s)) {
      f.kind = FileState::Kind::Folder;
    }
    state[entry.path().filename().string()] = f;
  }
  return state;
}

// "estado.wsy (148 bytes), estado001.wmf (8374 bytes), ... (153 files)"
inline std::string names(const FolderState& state) {
  if (state.empty()) return "(nothing)";
  constexpr std::size_t kShown = 6;
  std::string s;
  std::size_t n = 0;
  for (const auto& [name, file] : state) {
    if (n++ == kShown) break;
    s += (s.empty() ? "" : ", ") + name + " (" + std::to_string(file.bytes.size()) + " bytes)";
  }
  if (state.size() > kShown) s += ", ... (" + std::to_string(state.size()) + " files)";
  return s;
}

// The folder holds exactly what it held before, byte for byte.
inline ::testing::AssertionResult unchanged(const FolderState& before, const FolderState& after) {
  if (before == after) return ::testing::AssertionSuccess();
  std::vector<std::string> differences;
  for (const auto& [name, file] : before) {
    const auto now = after.find(name);
    if (now == after.end()) differences.push_back(name + " was removed");
    else if (!(now->second == file))
      differences.push_back(name + " changed (" + std::to_string(file.bytes.size()) + " bytes before, " +
                            std::to_string(now->second.bytes.size()) + " after" +
                            (now->second.kind == FileState::Kind::Symlink ? ", a link" : "") + ")");
  }
  for (const auto& [name, file] : after)
    if (!before.contains(name)) differences.push_back(name + " was left (" + std::to_string(file.bytes.size()) + " bytes)");
  auto failure = ::testing::AssertionFailure();
  constexpr std::size_t kShown = 8;
  for (std::size_t i = 0; i < std::min(differences.size(), kShown); ++i) failure << differences[i] << "; ";
  if (differences.size() > kShown) failure << "and " << differences.size() - kShown << " more";
  return failure;
}

// The page files an index names, in order (the lines after its header).
inline std::vector<std::string> indexedPages(const fs::path& index) {
  std::ifstream in(index);
  std::vector<std::string> pages;
  std::string line;
  if (!std::getline(in, line)) return pages;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) pages.push_back(line);
  }
  return pages;
}

// The texts of a page image in drawing order, the time of day (which
// every run prints afresh in the page header) blanked. Throws when the
// file is not a whole page image.
inline std::vector<std::string> pageTexts(const fs::path& page) {
  static const std::regex timeOfDay(R"(\s*\d\d\.\d\d\.\d\d\s*)");
  std::vector<std::string> texts;
  for (const rt::wmf::TextRun& run : rt::wmf::readFile(page.string()).texts)
    texts.push_back(std::regex_match(run.text, timeOfDay) ? std::string("<hora>") : run.text);
  return texts;
}

using ExportTexts = std::vector<std::vector<std::string>>;  // per page

// The texts of every page an index names; a page that is missing or not
// a whole page image is reported by its name.
inline ::testing::AssertionResult readExport(const fs::path& index, ExportTexts& texts) {
  texts.clear();
  std::error_code ec;
  if (!fs::is_regular_file(index, ec)) return ::testing::AssertionFailure() << "no index " << index;
  const std::vector<std::string> pages = indexedPages(index);
  if (pages.empty()) return ::testing::AssertionFailure() << "the index " << index << " names no page";
  for (const std::string& page : pages) {
    try {
      texts.push_back(pageTexts(page));
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "the index names " << page << ", which is not a whole page ("
                                           << e.what() << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The two exports hold the same texts; else where they first differ.
inline ::testing::AssertionResult sameTexts(const ExportTexts& got, const ExportTexts& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " pages instead of " << expected.size();
  for (std::size_t p = 0; p < got.size(); ++p) {
    for (std::size_t t = 0; t < std::max(got[p].size(), expected[p].size()); ++t) {
      const std::string a = t < got[p].size() ? got[p][t] : "(none)";
      const std::string b = t < expected[p].size() ? expected[p][t] : "(none)";
      if (a != b)
        return ::testing::AssertionFailure() << "page " << p + 1 << ", text " << t + 1 << ": \"" << a
                                             << "\" instead of \"" << b << "\"";
    }
  }
  return ::testing::AssertionFailure();
}

// Whether any text of the export holds `fragment`.
inline bool holdsText(const ExportTexts& texts, const std::string& fragment) {
  for (const auto& page : texts)
    for (const std::string& t : page)
      if (t.find(fragment) != std::string::npos) return true;
  return false;
}

// Empty when the program may mount file systems; else why not.
inline std::string whyNoMounts() {
  if (geteuid() != 0) return "needs root to mount a tmpfs (run as root, as CI does)";
  return {};
}

// A tmpfs of the given size mounted on a folder for as long as the object
// lives.
class Tmpfs {
 public:
  Tmpfs(fs::path at, const std::string& size) : at_(std::move(at)) {
    fs::create_directories(at_);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      throw std::runtime_error("cannot mount a tmpfs on " + at_.string() + ": " + std::strerror(errno));
  }
  ~Tmpfs() { ::umount2(at_.c_str(), MNT_DETACH); }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  // Root writes through any mode bits; only a read-only mount stops it.
  void remountReadOnly() {
    if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
      throw std::runtime_error("cannot remount " + at_.string() + " read-only: " + std::strerror(errno));
  }

 private:
  fs::path at_;
};

// Writes into `file` until the file system holding it has no byte left.
inline void fillToTheLastByte(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + file.string());
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  while (std::fwrite("x", 1, 1, f) == 1) {
  }
  std::fclose(f);
}

}  // namespace lnstm::faults
