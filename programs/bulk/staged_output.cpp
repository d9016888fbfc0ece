// A statement of a run in bulk made under staged names and put in place
// whole (staged_output.h).
#include "programs/bulk/staged_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/files/new_file.h"

namespace app::bulk {
namespace {

namespace files = rt::files;

// The staged leaf of the pages' base: no longer than "estado", the leaf
// outputBases() gives them, and hidden.
constexpr std::string_view kStagedPagesLeaf = ".nuevo";
constexpr std::string_view kPageSuffix = ".wmf";
constexpr std::string_view kIndexSuffix = ".wsy";
constexpr std::string_view kLineEnd = "\r\n";

std::size_t leafStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The same folder as `base`, written as `base` writes it, so that a text
// holding the one maps to the other by replacing the leaf alone.
std::string stagedBaseOf(BatchFormat format, const std::string& base) {
  const std::size_t leaf = leafStart(base);
  const std::string folder = base.substr(0, leaf);
  if (format == BatchFormat::PageImages) return folder + std::string(kStagedPagesLeaf);
  std::string name = base.substr(leaf);
  if (name.ends_with(".pdf")) name.resize(name.size() - 4);
  return folder + "." + name + "~";
}

std::string folderOfBase(const std::string& base) { return files::folderOf(base); }

// A page name of a base: its leaf, then digits, then ".wmf".
bool isPageOf(std::string_view leaf, std::string_view name) {
  if (!name.starts_with(leaf) || !name.ends_with(kPageSuffix)) return false;
  const std::string_view digits = name.substr(leaf.size(), name.size() - leaf.size() - kPageSuffix.size());
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

rt::OutputOutcome cannotWrite(const std::string& file, int error) {
  return rt::outputFailed("No se puede escribir el archivo " + file + ": " + files::describe(error != 0 ? error : EIO));
}

// Whether the file at a final name may be replaced by a rename: nothing
// there, a file the user may write, or a symbolic link (replaced, never
// followed). A folder, a device, a FIFO or a socket is neither renamed
// over nor written into: a statement in bulk is a file. When it may not,
// why not.
rt::OutputOutcome replaceable(const std::string& name) {
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) != 0) return errno == ENOENT ? rt::outputDone() : cannotWrite(name, errno);
  if (S_ISDIR(existing.st_mode)) return cannotWrite(name, EISDIR);
  if (S_ISREG(existing.st_mode)) return ::access(name.c_str(), W_OK) == 0 ? rt::outputDone() : cannotWrite(name, errno);
  if (S_ISLNK(existing.st_mode)) return rt::outputDone();
  return rt::outputFailed("No se puede escribir el archivo " + name + ": no es un archivo regular");
}

std::string readAll(const std::string& path, bool& read) {
  std::ifstream in(path, std::ios::binary);
  read = static_cast<bool>(in);
  return read ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

// One page of the staged export: where it is, and where it goes.
struct PageMove {
  std::string from;
  std::string to;
};

// The staged index read: its text naming the final pages, and the moves.
struct FinalIndex {
  std::string text;
  std::vector<PageMove> pages;
};

// The staged index names every staged page by its path (the staged base,
// a number, ".wmf"), one a line after its header; the final index names
// the same pages by the final base. False when it is not such an index.
bool finalIndexOf(const std::string& staged, const std::string& stagedBase, const std::string& base,
                  FinalIndex& out) {
  const std::string stagedLeaf = stagedBase.substr(leafStart(stagedBase));
  std::size_t at = 0;
  for (bool header = true; at < staged.size(); header = false) {
    std::size_t end = staged.find(kLineEnd, at);
    if (end == std::string::npos) end = staged.size();
    const std::string line = staged.substr(at, end - at);
    at = end + kLineEnd.size();
    if (header || line.empty()) {
      out.text += line + std::string(kLineEnd);
      continue;
    }
    if (!line.starts_with(stagedBase) || !isPageOf(stagedLeaf, line.substr(leafStart(stagedBase)))) return false;
    const std::string page = base + line.substr(stagedBase.size());
    out.pages.push_back({line, page});
    out.text += page + std::string(kLineEnd);
  }
  return !out.pages.empty();
}

}  // namespace

RunFolderNames::RunFolderNames(const std::string& folder) {
  for (std::string& name : namesIn(folder)) names_.insert(std::move(name));
}

StagedStatement::StagedStatement(BatchFormat format, std::string base)
    : format_(format), base_(std::move(base)), staged_(stagedBaseOf(format_, base_)) {}

std::string StagedStatement::finalFile() const {
  return format_ == BatchFormat::Pdf ? base_ : base_ + std::string(kIndexSuffix);
}

bool StagedStatement::made() const {
  const std::string file = format_ == BatchFormat::Pdf ? staged_ : staged_ + std::string(kIndexSuffix);
  std::error_code ignored;
  return std::filesystem::is_regular_file(file, ignored);
}

void StagedStatement::removeLeftovers() const {
  if (format_ == BatchFormat::Pdf) {
    removeQuietly(staged_);
    return;
  }
  const std::string folder = folderOfBase(staged_);
  const std::string leaf = staged_.substr(leafStart(staged_));
  for (const std::string& name : namesIn(folder))
    if (name == leaf + std::string(kIndexSuffix) || isPageOf(leaf, name)) removeQuietly(folder + "/" + name);
  // The statement's own folder: a kept statement's is looked at by no one else.
  files::removeAbandonedTemporaries(folder);
}

void StagedStatement::removeLeftovers(const RunFolderNames& listed) const {
  // The staged PDF beside the final one; the pages inside the statement's
  // own folder, which a statement never made yet does not have.
  const std::string named = format_ == BatchFormat::Pdf ? staged_ : folderOfBase(base_);
  if (listed.has(named.substr(leafStart(named)))) removeLeftovers();
}

void StagedStatement::discard() const {
  removeLeftovers();
  if (format_ == BatchFormat::PageImages) ::rmdir(folderOfBase(base_).c_str());  // only when empty
}

StagedStatement::Placing StagedStatement::putInPlace(files::SharedFolderSync* folderSync) const {
  Placing placed = format_ == BatchFormat::Pdf ? putPdfInPlace(folderSync) : putPagesInPlace();
  if (!placed.ok()) removeLeftovers();
  return placed;
}

StagedStatement::Placing StagedStatement::putPdfInPlace(files::SharedFolderSync* folderSync) const {
  if (rt::OutputOutcome refused = replaceable(base_); !refused.ok()) return {refused};
  if (::rename(staged_.c_str(), base_.c_str()) != 0) return {cannotWrite(base_, errno)};
  const int error = folderSync != nullptr ? folderSync->sync() : files::syncFolder(folderOfBase(base_));
  if (error != 0) return {cannotWrite(base_, error), true};
  return {rt::outputDone()};
}

StagedStatement::Placing StagedStatement::putPagesInPlace() const {
  const std::string stagedIndex = staged_ + std::string(kIndexSuffix);
  const std::string index = finalFile();
  bool read = false;
  const std::string stagedText = readAll(stagedIndex, read);
  if (!read) return {cannotWrite(index, errno)};
  FinalIndex final;
  if (!finalIndexOf(stagedText, staged_, base_, final))
    return {rt::outputFailed("No se pudo escribir el archivo " + index + ": el índice de las páginas no es el esperado")};
  for (const PageMove& page : final.pages)
    if (rt::OutputOutcome refused = replaceable(page.to); !refused.ok()) return {refused};
  if (rt::OutputOutcome refused = replaceable(index); !refused.ok()) return {refused};

  files::NewFile newIndex(index);
  if (!newIndex.open() || !newIndex.write(final.text) || !newIndex.finish()) return {cannotWrite(index, newIndex.error())};
  // From the removal of the old index until the new one is in place, no
  // index names pages of two statements.
  if (::unlink(index.c_str()) != 0 && errno != ENOENT) return {cannotWrite(index, errno)};
  std::set<std::string> placed;
  for (const PageMove& page : final.pages) {
    if (::rename(page.from.c_str(), page.to.c_str()) != 0) return {cannotWrite(page.to, errno), true};
    placed.insert(page.to.substr(leafStart(page.to)));
  }
  const std::string folder = folderOfBase(base_);
  const std::string leaf = base_.substr(leafStart(base_));
  for (const std::string& name : namesIn(folder))
    if (isPageOf(leaf, name) && !placed.contains(name)) removeQuietly(folder + "/" + name);
  if (!newIndex.putInPlace()) return {cannotWrite(index, newIndex.error()), true};
  removeQuietly(stagedIndex);
  if (const int error = files::syncFolder(folder); error != 0) return {cannotWrite(index, error), true};
  return {rt::outputDone()};
}

std::string StagedStatement::finalNames(std::string text) const {
  for (std::size_t at = text.find(staged_); at != std::string::npos; at = text.find(staged_, at + base_.size()))
    text.replace(at, staged_.size(), base_);
  return text;
}

}  // namespace app::bulk
