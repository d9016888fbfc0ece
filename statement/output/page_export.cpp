// The page export of the "MetaFile" destination.
#include "statement/output/page_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/files/new_file.h"
#include "statement/output/export_text_file.h"

namespace lnstm {

namespace files = rt::files;

std::string pageFileName(std::string_view base, std::int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return std::string(base) + digits + ".wmf";
}

std::string indexFileName(std::string_view base) { return std::string(base) + ".wsy"; }

std::string ExportShortfall::reason() const { return files::describe(error) + " (" + file + ")"; }

namespace {

// An image that opens and holds bytes is a page; an empty or unreadable
// one is skipped without a word.
bool holdsAPage(ExportTextFile& file) {
  const bool page = file.openForReading() && file.bytes() > 0;
  file.close();
  return page;
}

class PageExport {
 public:
  PageExport(std::string_view base, ExportShortfall& shortfall)
      : base_(base), index_(indexFileName(base)), file_(exportTextFile()), shortfall_(shortfall) {}
  ~PageExport() { file_.close(); }  // an index not committed is dropped
  PageExport(const PageExport&) = delete;
  PageExport& operator=(const PageExport&) = delete;

  bool prepareFolder() {
    const std::string folder = files::folderOf(base_);
    if (const int error = files::makeFolders(folder); error != 0) return fail(folder, error);
    files::removeAbandonedTemporaries(folder);
    return true;
  }

  // Every page image that holds a page becomes a new page file, written
  // whole but not yet in place.
  bool copyPages(rt::PageQueue& pages) {
    const std::size_t count = pages.records();
    for (std::size_t p = 1; p <= count; ++p) {
      if (!pages.get(p)) continue;
      file_.MYPREVIEWFILENAME = pages.FILENAME.trimmed();
      if (!holdsAPage(file_)) continue;
      files::NewFile copy(pageFileName(base_, static_cast<std::int32_t>(copies_.size() + 1)));
      if (!file_.copyTo(copy)) {
        if (file_.readError() != 0) return fail(std::string(pages.FILENAME.trimmed()), file_.readError());
        return fail(copy.target(), copy.error());
      }
      copies_.push_back(std::move(copy));
    }
    return true;
  }

  bool copiedAny() const { return !copies_.empty(); }

  bool writeIndex() {
    file_.MYPREVIEWFILENAME = index_;
    if (!file_.create()) return fail(index_, file_.writeError());
    file_.ASC4.STRING = kIndexHeader;
    file_.append();
    for (const files::NewFile& copy : copies_) {
      file_.ASC4.STRING = copy.target();
      file_.append();
    }
    return file_.finish() || fail(index_, file_.writeError());
  }

  // Every name the export replaces must take a rename: a folder there
  // would fail it, and a file the user may not write is not the export's
  // to replace.
  bool checkNames() const {
    for (const files::NewFile& copy : copies_)
      if (const int error = replaceable(copy.target()); error != 0) return fail(copy.target(), error);
    if (const int error = replaceable(index_); error != 0) return fail(index_, error);
    return true;
  }

  // The old index goes first and the new one comes last: in between, and
  // after a failure there, no index names pages of two exports.
  bool commit() {
    if (::unlink(index_.c_str()) != 0 && errno != ENOENT) return fail(index_, errno);
    for (files::NewFile& copy : copies_) {
      if (!copy.putInPlace()) return failInCommit(copy.target(), copy.error());
      ++placed_;
    }
    if (!file_.commit()) return failInCommit(index_, file_.writeError());
    const std::string folder = files::folderOf(base_);
    if (const int error = files::syncFolder(folder); error != 0) return failInCommit(folder, error);
    return true;
  }

  std::int32_t placed() const { return placed_; }

 private:
  static int replaceable(const std::string& name) {
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (S_ISREG(existing.st_mode) && ::access(name.c_str(), W_OK) != 0) return errno;
    return 0;
  }

  bool fail(const std::string& file, int error) const {
    shortfall_ = ExportShortfall{file, error != 0 ? error : EIO, false};
    return false;
  }
  bool failInCommit(const std::string& file, int error) const {
    shortfall_ = ExportShortfall{file, error != 0 ? error : EIO, true};
    return false;
  }

  std::string base_;
  std::string index_;
  ExportTextFile& file_;
  ExportShortfall& shortfall_;
  std::vector<files::NewFile> copies_;
  std::int32_t placed_ = 0;
};

}  // namespace

std::int32_t exportPages(rt::PageQueue& pages, std::string_view base, ExportShortfall* shortfall) {
  ExportShortfall missed;
  std::int32_t placed = 0;
  rt::files::allowOpenFiles(pages.records() + 1);  // the pages and the index
  {
    PageExport exporting(base, missed);
    if (exporting.prepareFolder() && exporting.copyPages(pages) && exporting.copiedAny() &&
        exporting.writeIndex() && exporting.checkNames())
      exporting.commit();
    placed = exporting.placed();
  }
  if (shortfall) *shortfall = missed;
  return placed;
}

}  // namespace lnstm
