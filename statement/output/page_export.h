// The page export of the "MetaFile" destination: the page images copied as
// numbered metafiles beside an index file that lists them.
//
// With B the base path: page file n is B, n in at least three digits with
// leading zeros, ".wmf" (so page 1000 is B1000.wmf: a fourth digit rather
// than a name that collides); the index is B ".wsy", its fixed header line
// then one line per page file. Files are numbered by the pages copied, so
// empty or unreadable page images leave no gap. The index replaces an
// earlier one in a single rename; without a page copied it is not written
// and an earlier one stays. Page files of an earlier, longer export are
// left on disk. Failures of the file operations are not reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/report/page_queue.h"

namespace lnstm {

inline constexpr std::string_view kIndexHeader =
    "#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,240)";

std::string pageFileName(std::string_view base, std::int32_t number);
std::string indexFileName(std::string_view base);

// What an export could not write, for the caller to tell the user.
struct ExportShortfall {
  std::int32_t pagesNotWritten = 0;
  bool indexNotWritten = false;
  bool any() const { return pagesNotWritten > 0 || indexNotWritten; }
};

// Exports the pages of the queue under the base path; returns the number of
// page images copied. Uses the calling thread's export text file. The
// export itself goes on past every failure; `shortfall`, when given, says
// what did not reach the disk.
std::int32_t exportPages(rt::PageQueue& pages, std::string_view base, ExportShortfall* shortfall = nullptr);

}  // namespace lnstm
