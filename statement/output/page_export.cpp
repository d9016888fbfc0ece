// The page export of the "MetaFile" destination.
#include "statement/output/page_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/files/new_file.h"
#include "runtime/files/retired_files.h"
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

// The files of one export: the new page files, written and synced in page
// order, and the index, until they are committed. The first failure is
// kept in the shortfall; a failed sync is kept apart until syncAll, which
// tells it after what writing and naming found, as a single pass after
// all the writing would. While the export's threads run, one writes pages
// (writePage) and one syncs them (syncPages); the list of page files is
// shared between them under its lock, and each file is touched by one of
// them at a time: by the writer until it is listed, then by the syncer.
// The free space below which a commit frees the earlier export's files
// one by one as their names go rather than holding them to its end.
constexpr unsigned long long kRoomToHoldTheEarlierExport = 16ull * 1024 * 1024;

class PageFiles {
 public:
  PageFiles(std::string_view base, ExportShortfall& shortfall)
      : base_(base), folder_(folderOf(base)), index_(indexFileName(base)), shortfall_(shortfall) {}
  ~PageFiles() {
    if (index_file_) index_file_->close();  // an index not committed is dropped
  }
  PageFiles(const PageFiles&) = delete;
  PageFiles& operator=(const PageFiles&) = delete;

  const std::string& folder() const { return folder_; }

  bool prepareFolder() {
    if (const int error = files::makeFolders(folder_); error != 0) return fail(folder_, error);
    files::removeAbandonedTemporaries(folder_);
    return true;
  }

  // A page image that holds a page becomes a new page file, written whole
  // but not yet synced nor in place: a page held in memory straight from
  // its bytes, a page in a file by a copy through `reader`, the writing
  // thread's export text file.
  bool writePage(const rt::wmf::StoredPage& image, ExportTextFile& reader) {
    files::allowOpenFiles(copies_.size() + 2);  // the pages so far, this one and the index
    return image.isHeld() ? writeHeld(image) : copyFile(image, reader);
  }

  // Pages `from`.. of the queue.
  bool writePages(const rt::PageQueue& pages, std::size_t from, ExportTextFile& reader) {
    for (std::size_t p = from; p <= pages.records(); ++p)
      if (!writePage(pages.image(p), reader)) return false;
    return true;
  }

  std::size_t written() const {
    const std::lock_guard<std::mutex> hold(listLock_);
    return copies_.size();
  }
  bool wroteAny() const { return written() > 0; }
  std::size_t synced() const { return synced_; }

  // Syncs the page files up to the count written, in page order, each
  // result checked; after a failure no further page is synced.
  void syncPages(std::size_t upTo) {
    for (; synced_ < upTo && !syncMissed_.any(); ++synced_) {
      files::NewFile& copy = listed(synced_);
      if (!copy.finish()) syncMissed_ = ExportShortfall{copy.target(), copy.error() != 0 ? copy.error() : EIO, false};
    }
  }

  bool writeIndex(const std::string& header) {
    index_file_ = &exportTextFile();
    ExportTextFile& file = *index_file_;
    file.MYPREVIEWFILENAME = index_;
    if (!file.create(&names_)) return fail(index_, file.writeError());
    file.ASC4.STRING = header;
    file.append();
    for (const files::NewFile& copy : copies_) {
      file.ASC4.STRING = copy.target();
      file.append();
    }
    file.startSync();
    return true;
  }

  // Every file, its bytes taken by the disk since it was written, synced
  // before any has a name: the pages not yet synced, then the index.
  bool syncAll() {
    syncPages(written());
    if (syncMissed_.any()) {
      shortfall_ = syncMissed_;
      return false;
    }
    return index_file_->finish() || fail(index_, index_file_->writeError());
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
  // one is in place. The earlier export's files are held as their names
  // go and freed together at the end (runtime/files/retired_files.h).
  bool commit() {
    ExportTextFile& file = *index_file_;
    files::allowOpenFiles(2 * copies_.size() + 4);  // the new pages, the earlier ones and the indexes
    retired_.holdOnlyWithRoom(folder_, kRoomToHoldTheEarlierExport);
    if (!file.writesInto()) {
      retired_.hold(index_);
      if (::unlink(index_.c_str()) != 0 && errno != ENOENT) return fail(index_, errno);
    }
    for (files::NewFile& copy : copies_) {
      if (!copy.writesInto()) retired_.hold(copy.target());
      if (!copy.putInPlace()) return failInCommit(copy.target(), copy.error());
      ++placed_;
    }
    if (!removePagesBeyond(placed_)) return false;
    if (!file.commit()) return failInCommit(index_, file.writeError());
    // Every file is in place by now, the new index too: a failure here is
    // told, but not as an export left without its index.
    const int error = files::syncFolder(folder_);
    retired_.letGo();
    if (error != 0) return fail(folder_, error);
    return true;
  }

  std::int32_t placed() const { return placed_; }

 private:
  files::NewFile nextPageFile() {
    return files::NewFile(pageFileName(base_, static_cast<std::int32_t>(written() + 1)), files::Staging::Unnamed,
                          &names_);
  }

  // A page file written whole joins the list, where the syncer finds it.
  void list(files::NewFile file) {
    const std::lock_guard<std::mutex> hold(listLock_);
    copies_.push_back(std::move(file));
  }
  // Page file i: listed files keep their place as others join.
  files::NewFile& listed(std::size_t i) {
    const std::lock_guard<std::mutex> hold(listLock_);
    return copies_[i];
  }

  bool writeHeld(const rt::wmf::StoredPage& image) {
    const std::vector<unsigned char>& bytes = image.bytes();
    if (bytes.empty()) return true;  // no page: skipped, as an empty image file is
    files::NewFile page = nextPageFile();
    if (!page.open() || !page.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
      return fail(page.target(), page.error());
    page.startSync();
    list(std::move(page));
    return true;
  }

  bool copyFile(const rt::wmf::StoredPage& image, ExportTextFile& reader) {
    reader.MYPREVIEWFILENAME = image.file();
    if (!holdsAPage(reader)) return true;
    files::NewFile copy = nextPageFile();
    if (!reader.copyTo(copy)) {
      if (reader.readError() != 0) return fail(image.file(), reader.readError());
      return fail(copy.target(), copy.error());
    }
    list(std::move(copy));
    return true;
  }

  // The page files numbered on from `last`, for as long as there are
  // any: an earlier export's. A device, FIFO, socket or folder at such a
  // name is not a page file and stays.
  bool removePagesBeyond(std::int32_t last) {
    for (std::int32_t n = last + 1;; ++n) {
      const std::string page = pageFileName(base_, n);
      struct stat existing {};
      if (::lstat(page.c_str(), &existing) != 0) return errno == ENOENT || failInCommit(page, errno);
      if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) continue;
      retired_.hold(page);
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
  ExportTextFile* index_file_ = nullptr;  // the committing thread's, once the index is begun
  ExportShortfall& shortfall_;
  ExportShortfall syncMissed_;  // the first failed sync of a page
  files::TemporaryNames names_;  // declared before copies_, which draw from it, to outlive them
  mutable std::mutex listLock_;   // copies_ as the writer adds to it and the syncer reads it
  std::deque<files::NewFile> copies_;
  std::size_t synced_ = 0;  // copies_ synced so far
  std::int32_t placed_ = 0;
  files::RetiredFiles retired_;  // the earlier export's files, once the commit takes their names
};

bool isFolder(const std::string& path) {
  struct stat existing {};
  return ::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode);
}

}  // namespace

// The syncer syncs a page once this many more are written: by then the
// disk has taken its bytes (they were handed to it as they were written),
// so the sync does not wait for them, only makes them durable.
constexpr std::size_t kSyncLag = 16;

struct PageExport::Impl {
  explicit Impl(std::string exportBase) : base(std::move(exportBase)), files(base, shortfall) {}
  ~Impl() { stopThreads(true); }

  // The first page decides: an existing folder is written into at once.
  // Without the threads (the system would start no more) the export is
  // all done by finish(), as into a folder still to be made.
  void startThreadsIfFolderExists() {
    decided = true;
    if (!isFolder(files.folder())) return;
    try {
      writer = std::thread([this] { guarded([this] { writeAsTheyCome(); }); });
      syncer = std::thread([this] { guarded([this] { syncAsTheyAreWritten(); }); });
    } catch (const std::system_error&) {
      stopThreads(true);
      writer = std::thread();
      syncer = std::thread();
      ended = stopped = false;
    }
  }

  // A thread's work, which must not end the process on a failure it
  // throws (no memory): the failure stands as the export's, told by
  // finish(), and the thread says it is done.
  template <typename Work>
  void guarded(Work work) {
    try {
      work();
    } catch (const std::exception&) {
      const std::lock_guard<std::mutex> hold(lock);
      threadFailed = true;
      writerDone = true;
      stopped = true;
      wake.notify_all();
    }
  }

  void hand(const rt::wmf::StoredPage& page) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      waiting.push_back(page);
    }
    ++handed;
    wake.notify_all();
  }

  // The writer's loop: each page written as it comes. After a failure it
  // writes no more and lets the pages go by: finish() tells it.
  void writeAsTheyCome() {
    ExportTextFile& reader = exportTextFile();  // this thread's own
    bool writing = files.prepareFolder();
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return !waiting.empty() || ended; });
      if (stopped || waiting.empty()) break;
      const rt::wmf::StoredPage page = std::move(waiting.front());
      waiting.pop_front();
      hold.unlock();
      if (writing) writing = files.writePage(page, reader);
      hold.lock();
      written = files.written();
      hold.unlock();
      wake.notify_all();
    }
    const std::lock_guard<std::mutex> hold(lock);
    writerDone = true;
    wake.notify_all();
  }

  // The syncer's loop: the pages in order, each once kSyncLag more are
  // written, and when the writer is done, the rest.
  void syncAsTheyAreWritten() {
    for (;;) {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return stopped || writerDone || written > files.synced() + kSyncLag; });
      if (stopped) return;
      const std::size_t upTo = writerDone ? written : written - kSyncLag;
      const bool last = writerDone;
      hold.unlock();
      files.syncPages(upTo);
      if (last) return;
    }
  }

  // No more pages: the threads finish what they have, or, when `drop`,
  // stop after the file each is at.
  void stopThreads(bool drop) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      ended = true;
      stopped = stopped || drop;
    }
    wake.notify_all();
    if (writer.joinable()) writer.join();
    if (syncer.joinable()) syncer.join();
  }

  std::int32_t finish(const rt::PageQueue& pages, const rt::report::Geometry& geometry) {
    const bool early = writer.joinable();
    stopThreads(false);
    ExportTextFile& reader = exportTextFile();
    // The writer stopped at its first failure, which stands as the
    // export's; the pages it was not handed are written here.
    if (threadFailed && !shortfall.any()) shortfall = ExportShortfall{files.folder(), ENOMEM, false};
    const bool wroteAll = early ? !shortfall.any() && files.writePages(pages, handed + 1, reader)
                                : files.prepareFolder() && files.writePages(pages, 1, reader);
    if (wroteAll && files.wroteAny() && files.writeIndex(indexHeader(geometry)) && files.checkNames() &&
        files.syncAll())
      files.commit();
    return files.placed();
  }

  std::string base;
  ExportShortfall shortfall;
  PageFiles files;
  bool decided = false;    // whether the threads run was decided at the first page
  bool finished = false;   // finish() was called
  std::size_t handed = 0;  // pages handed to the writer
  std::mutex lock;
  std::condition_variable wake;
  std::deque<rt::wmf::StoredPage> waiting;  // handed, not yet taken by the writer
  std::size_t written = 0;  // page files the writer has written
  bool writerDone = false;  // it has written all it will
  bool ended = false;       // no more pages come
  bool stopped = false;     // the export was dropped: the threads stop
  bool threadFailed = false;  // a thread threw (no memory)
  std::thread writer;
  std::thread syncer;
};

PageExport::PageExport(std::string base) : impl_(std::make_unique<Impl>(std::move(base))) {}

PageExport::~PageExport() = default;

void PageExport::pageFinished(const rt::wmf::StoredPage& page) {
  Impl& x = *impl_;
  if (x.finished) return;
  if (!x.decided) x.startThreadsIfFolderExists();
  if (x.writer.joinable()) x.hand(page);
}

std::int32_t PageExport::finish(const rt::PageQueue& pages, const rt::report::Geometry& geometry,
                                ExportShortfall* shortfall) {
  Impl& x = *impl_;
  std::int32_t placed = 0;
  if (!x.finished) placed = x.finish(pages, geometry);
  x.finished = true;
  if (shortfall) *shortfall = x.shortfall;
  return placed;
}

std::int32_t exportPages(const rt::PageQueue& pages, std::string_view base, const rt::report::Geometry& geometry,
                         ExportShortfall* shortfall) {
  return PageExport(std::string(base)).finish(pages, geometry, shortfall);
}

}  // namespace lnstm
