// The page export of the "MetaFile" destination: the page images written
// as numbered metafiles beside an index file that lists them.
//
// With B the base path: page file n is B, n in at least three digits with
// leading zeros, ".wmf" (so page 1000 is B1000.wmf: a fourth digit rather
// than a name that collides); the index is B ".wsy", its header line (the
// report's geometry, indexHeader) then one line per page file. A page
// held in memory is written once, straight into its page file; a page in
// a file (one that spilled past the run's memory bound) is copied. Files
// are numbered by the pages written, so empty or unreadable page images
// leave no gap. Without a page written no index is written and an earlier
// export stays as it was.
//
// The export is whole or changes nothing. First every page and the index
// are written in full as new, still unnamed files in B's folder (made when
// missing), every write checked, the disk taking each file as it is
// written, and every file is synced, every result checked. A failure
// there, or a name that cannot be replaced (a folder, a socket, a
// read-only file), leaves the earlier export byte for byte and no
// temporary file. Only then the commit: the old index is removed, the
// pages are named and renamed into place, the page files of an earlier,
// longer export beyond the new count are removed, and the new index is put
// in place last, so an index never names a page of another export and a
// page set is always one export's. Names are replaced by rename, never
// written through (a symbolic link at a name is replaced, not followed; one
// to a device, FIFO or socket or through /proc is refused);
// a device or FIFO at a name is written into instead, at the moment its
// file would have been renamed (runtime/files/new_file.h). New files take
// the process's umask. Every failure is reported to the caller
// (ExportShortfall), never passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/report/page_queue.h"
#include "runtime/report/report.h"
#include "runtime/wmf/stored_page.h"

namespace lnstm {

// The index's first line: the report's detail area and paper, and the
// height of its first detail band, in thousandths of an inch; for the
// statement "#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,240)".
std::string indexHeader(const rt::report::Geometry& geometry);

std::string pageFileName(std::string_view base, std::int32_t number);
std::string indexFileName(std::string_view base);

// What kept an export from the disk, for the caller to tell the user.
struct ExportShortfall {
  std::string file;   // the file it concerns (UTF-8, as the system names it)
  int error = 0;      // its errno
  // Where it failed: before anything changed, or in the commit, after the
  // old index was removed and before the new one was in place.
  bool duringCommit = false;
  bool any() const { return error != 0; }
  std::string reason() const;  // "<file>: <what went wrong, in Spanish>"
};

// An export begun while the report is still being laid out. Told of each
// page as the report finishes it, it writes the page at once into its
// new, unnamed page file, on a writer thread of its own, while a syncer
// thread syncs the files in page order some pages behind: the disk takes
// the pages while the report goes on. Nothing gets a name before
// finish(), which writes what is left (the pages it was not told of, the
// index), syncs what is not yet synced, checks the names and commits, as
// exportPages does: the same files, the same failures told in the same
// order (a failed write before a name that cannot be replaced, that
// before a failed sync).
//
// The pages are written early only into a folder that exists when the
// first page comes (and when its threads can be started); else
// everything waits for finish(), which makes the folder, so that a
// statement that ends before its export leaves no folder behind.
// Destroyed without finish() (a statement that ended on the way) it stops
// its threads and drops every file it wrote: the earlier export stays as
// it was.
class PageExport {
 public:
  explicit PageExport(std::string base);
  ~PageExport();
  PageExport(const PageExport&) = delete;
  PageExport& operator=(const PageExport&) = delete;

  // The page the report has just finished, the next of the queue that
  // finish() is given; a copy of a held page shares its bytes.
  void pageFinished(const rt::wmf::StoredPage& page);
  // The export of the queue's pages, as exportPages; once.
  std::int32_t finish(const rt::PageQueue& pages, const rt::report::Geometry& geometry,
                      ExportShortfall* shortfall = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Exports the pages of the queue under the base path (UTF-8), with the
// index header of the report's geometry; returns the number of page files
// put in place (0 when the export failed before its commit). Uses the
// calling thread's export text file. `shortfall`, when given, says what
// failed.
std::int32_t exportPages(const rt::PageQueue& pages, std::string_view base, const rt::report::Geometry& geometry,
                         ExportShortfall* shortfall = nullptr);

}  // namespace lnstm
