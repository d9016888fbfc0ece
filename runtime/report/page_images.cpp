// A report run's page images in memory and, past the bound, in their
// private temporary folder; the removal of the folders that killed runs
// left.
#include "runtime/report/page_images.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <QDir>
#include <QFile>

namespace rt::report {

namespace {

constexpr std::string_view kFolderPrefix = "lnstm-pages-";

// Page queue entries hold a path of at most 256 characters: the parent,
// the folder's name (prefix, process id, six letters) and a page name must
// fit, or it falls back to /tmp.
constexpr qsizetype kLongestParent = 256 - 48;

std::string folderTemplate(const std::string& parent) {
  return parent + "/" + std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
}

// The process id a folder's name carries; none when it is not one of ours.
std::optional<pid_t> ownerOf(std::string_view name) {
  if (!name.starts_with(kFolderPrefix)) return std::nullopt;
  name.remove_prefix(kFolderPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

bool isRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// When the running process `pid` started, in seconds since the epoch;
// none when it cannot be told. The boot time it counts from has whole
// seconds, cut down: the answer is never later than the true start.
std::optional<double> startOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t name = line.rfind(')');  // the command name may hold blanks
  if (name == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name + 1));
  std::string field;
  unsigned long long ticks = 0;
  // Fields 3 to 21 precede the start time, field 22.
  for (int i = 3; i <= 21 && fields >> field; ++i) {}
  if (!(fields >> ticks)) return std::nullopt;
  std::ifstream system("/proc/stat");
  long long boot = 0;
  for (std::string key; system >> key;) {
    if (key == "btime") {
      system >> boot;
      break;
    }
  }
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || perSecond <= 0) return std::nullopt;
  return static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(perSecond);
}

// The folder's owner is gone: its process is not running, or the process
// that now has its id started after the folder was last changed and so
// cannot be the one that made it (a second's margin for the boot time).
bool ownerIsGone(pid_t pid, const struct stat& folder) {
  if (!isRunning(pid)) return true;
  const std::optional<double> started = startOf(pid);
  const double changed = static_cast<double>(folder.st_ctim.tv_sec) + static_cast<double>(folder.st_ctim.tv_nsec) / 1e9;
  return started && *started > changed + 1.0;
}

bool removeIfAbandoned(const std::filesystem::path& path, pid_t owner) {
  const files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return false;  // not a folder, or a symbolic link
  struct stat folder {};
  if (::fstat(fd.get(), &folder) != 0 || folder.st_uid != ::geteuid()) return false;
  if (!ownerIsGone(owner, folder) || !files::takeAbandonedLock(fd.get())) return false;
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || named.st_dev != folder.st_dev || named.st_ino != folder.st_ino)
    return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error;
}

void removeAbandonedFoldersOnce() {
  static std::once_flag once;
  std::call_once(once, [] { removeAbandonedPageFolders(pageFolderParent()); });
}

std::string pageFailure(std::size_t page, const std::string& folder, int error) {
  return "No se pudo escribir la página " + std::to_string(page) + " del reporte en " + folder + ": " +
         files::describe(error);
}

}  // namespace

std::string pageFolderParent() {
  const QString parent = QDir::tempPath();
  if (parent.size() > kLongestParent) return "/tmp";
  return QFile::encodeName(parent).toStdString();
}

std::size_t removeAbandonedPageFolders(const std::string& parent) {
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::optional<pid_t> owner = ownerOf(entry->path().filename().native());
    if (!owner) continue;
    if (removeIfAbandoned(entry->path(), *owner)) ++removed;
  }
  return removed;
}

std::size_t pageMemoryBound() {
  const char* value = std::getenv("LNSTM_PAGE_MEMORY");
  if (value == nullptr) return kDefaultPageMemory;
  const std::string_view text(value);
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kDefaultPageMemory;
  return bytes;
}

PageImages::PageImages(std::size_t memoryBound) : bound_(memoryBound) { removeAbandonedFoldersOnce(); }
PageImages::~PageImages() { removeAll(); }

void PageImages::createFolder() {
  std::string name = folderTemplate(pageFolderParent());
  if (::mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("No se pudo crear la carpeta de las páginas del reporte en " + pageFolderParent() +
                             ": " + files::describe(errno));
  files::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) {
    const int error = errno;
    ::rmdir(name.c_str());
    throw std::runtime_error("No se pudo crear la carpeta de las páginas del reporte en " + pageFolderParent() +
                             ": " + files::describe(error));
  }
  folder_ = std::move(name);
  lock_ = std::move(fd);
}

const wmf::StoredPage& PageImages::add(const wmf::Page& page) {
  std::vector<unsigned char> bytes = wmf::encode(page);
  // Once one page spilled, the rest follow it: the bound is not filled up
  // again by smaller pages, and the pages held are the first ones.
  spilling_ = spilling_ || bytes.size() > bound_ - std::min(held_, bound_);
  if (spilling_) {
    pages_.push_back(wmf::StoredPage::inFile(spill(bytes)));
  } else {
    held_ += bytes.size();
    pages_.push_back(wmf::StoredPage::held(std::move(bytes)));
  }
  return pages_.back();
}

std::string PageImages::spill(const std::vector<unsigned char>& bytes) {
  if (folder_.empty()) createFolder();
  char name[32];
  std::snprintf(name, sizeof name, "/page%05zu.wmf", pages_.size() + 1);
  const std::string path = folder_ + name;
  // A short page image would print as a short statement: every write and
  // the close are checked, and a page not written whole is removed.
  files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  int error = fd.valid() ? 0 : errno;
  if (error == 0)
    error = files::writeAll(fd.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (const int closed = fd.close(); error == 0) error = closed;
  if (error != 0) {
    ::unlink(path.c_str());
    throw std::runtime_error(pageFailure(pages_.size() + 1, folder_, error));
  }
  return path;
}

void PageImages::removeAll() {
  pages_.clear();
  held_ = 0;
  spilling_ = false;
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
  lock_.close();
}

}  // namespace rt::report
