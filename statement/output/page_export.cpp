// The page export of the "MetaFile" destination.
#include "statement/output/page_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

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

std::string indexHeader(const rt::report::Geometry& g) {
  return QStringLiteral("#REPORT,AT(%1,%2,%3,%4),PAPER(%5,%6,%7)#DETAIL,AT(,,,%8)")
      .arg(g.detailX)
      .arg(g.detailY)
      .arg(g.detailWidth)
      .arg(g.detailHeight)
      .arg(g.paperType)
      .arg(g.paperWidth)
      .arg(g.paperHeight)
      .arg(g.firstDetailHeight)
      .toStdString();
}

std::string ExportShortfall::reason() const { return files::describe(error) + " (" + file + ")"; }

namespace {

// The folder the export's files go in (UTF-8): that of the base, "." for
// a bare name.
std::string folderOf(std::string_view base) {
  const QString path = QFile::decodeName(QByteArray(base.data(), static_cast<qsizetype>(base.size())));
  return QFile::encodeName(QFileInfo(path).path()).toStdString();
}

// An image file that opens and holds bytes is a page; an empty or
// unreadable one is skipped without a word.
bool holdsAPage(ExportTextFile& file) {
  const bool page = file.openForReading() && file.bytes() > 0;
  file.close();
  return page;
}

class PageExport {
 public:
  PageExport(std::string_view base, ExportShortfall& shortfall)
      : base_(base), folder_(folderOf(base)), index_(indexFileName(base)), file_(exportTextFile()),
        shortfall_(shortfall) {}
  ~PageExport() { file_.close(); }  // an index not committed is dropped
  PageExport(const PageExport&) = delete;
  PageExport& operator=(const PageExport&) = delete;

  bool prepareFolder() {
    if (const int error = files::makeFolders(folder_); error != 0) return fail(folder_, error);
    files::removeAbandonedTemporaries(folder_);
    return true;
  }

  // Every page image that holds a page becomes a new page file, written
  // whole but not yet synced nor in place: a page held in memory straight
  // from its bytes, a page in a file by a copy.
  bool writePages(const rt::PageQueue& pages) {
    const std::size_t count = pages.records();
    for (std::size_t p = 1; p <= count; ++p) {
      const rt::wmf::StoredPage& image = pages.image(p);
      if (image.isHeld() ? !writeHeld(image) : !copyFile(image)) return false;
    }
    return true;
  }

  bool wroteAny() const { return !copies_.empty(); }

  bool writeIndex(const std::string& header) {
    file_.MYPREVIEWFILENAME = index_;
    if (!file_.create(&names_)) return fail(index_, file_.writeError());
    file_.ASC4.STRING = header;
    file_.append();
    for (const files::NewFile& copy : copies_) {
      file_.ASC4.STRING = copy.target();
      file_.append();
    }
    file_.startSync();
    return true;
  }

  // One pass over files whose bytes the disk has been taking since each
  // was written: a sync each, every result checked, before any has a name.
  bool syncAll() {
    for (files::NewFile& copy : copies_)
      if (!copy.finish()) return fail(copy.target(), copy.error());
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
  // after a failure there, no index names pages of two exports. The pages
  // of an earlier, longer export go with the old index, before the new
  // one is in place.
  bool commit() {
    if (!file_.writesInto() && ::unlink(index_.c_str()) != 0 && errno != ENOENT) return fail(index_, errno);
    for (files::NewFile& copy : copies_) {
      if (!copy.putInPlace()) return failInCommit(copy.target(), copy.error());
      ++placed_;
    }
    if (!removePagesBeyond(placed_)) return false;
    if (!file_.commit()) return failInCommit(index_, file_.writeError());
    // Every file is in place by now, the new index too: a failure here is
    // told, but not as an export left without its index.
    if (const int error = files::syncFolder(folder_); error != 0) return fail(folder_, error);
    return true;
  }

  std::int32_t placed() const { return placed_; }

 private:
  files::NewFile nextPageFile() {
    return files::NewFile(pageFileName(base_, static_cast<std::int32_t>(copies_.size() + 1)),
                          files::Staging::Unnamed, &names_);
  }

  bool writeHeld(const rt::wmf::StoredPage& image) {
    const std::vector<unsigned char>& bytes = image.bytes();
    if (bytes.empty()) return true;  // no page: skipped, as an empty image file is
    files::NewFile page = nextPageFile();
    if (!page.open() || !page.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
      return fail(page.target(), page.error());
    page.startSync();
    copies_.push_back(std::move(page));
    return true;
  }

  bool copyFile(const rt::wmf::StoredPage& image) {
    file_.MYPREVIEWFILENAME = image.file();
    if (!holdsAPage(file_)) return true;
    files::NewFile copy = nextPageFile();
    if (!file_.copyTo(copy)) {
      if (file_.readError() != 0) return fail(image.file(), file_.readError());
      return fail(copy.target(), copy.error());
    }
    copies_.push_back(std::move(copy));
    return true;
  }

  // The page files numbered on from `last`, for as long as there are
  // any: an earlier export's. A device, FIFO, socket or folder at such a
  // name is not a page file and stays.
  bool removePagesBeyond(std::int32_t last) const {
    for (std::int32_t n = last + 1;; ++n) {
      const std::string page = pageFileName(base_, n);
      struct stat existing {};
      if (::lstat(page.c_str(), &existing) != 0) return errno == ENOENT || failInCommit(page, errno);
      if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) continue;
      if (::unlink(page.c_str()) != 0) return failInCommit(page, errno);
    }
  }

  // What stands at the name may take the new file (runtime/files/new_file.h),
  // and a regular file there is one the user may write. The file system's
  // own answer (lstat, access) rather than QFileInfo's: a symbolic link is
  // judged as itself, and the reason keeps its errno.
  static int replaceable(const std::string& name) {
    const files::TargetCheck target = files::checkTarget(name);
    if (target.error != 0 || target.writtenInto) return target.error;
    struct stat existing {};
    if (::lstat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && ::access(name.c_str(), W_OK) != 0)
      return errno;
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
  std::string folder_;
  std::string index_;
  ExportTextFile& file_;
  ExportShortfall& shortfall_;
  files::TemporaryNames names_;  // declared before copies_, which draw from it, to outlive them
  std::vector<files::NewFile> copies_;
  std::int32_t placed_ = 0;
};

}  // namespace

std::int32_t exportPages(const rt::PageQueue& pages, std::string_view base, const rt::report::Geometry& geometry,
                         ExportShortfall* shortfall) {
  ExportShortfall missed;
  std::int32_t placed = 0;
  rt::files::allowOpenFiles(pages.records() + 1);  // the pages and the index
  {
    PageExport exporting(base, missed);
    if (exporting.prepareFolder() && exporting.writePages(pages) && exporting.wroteAny() &&
        exporting.writeIndex(indexHeader(geometry)) && exporting.checkNames() && exporting.syncAll())
      exporting.commit();
    placed = exporting.placed();
  }
  if (shortfall) *shortfall = missed;
  return placed;
}

}  // namespace lnstm
