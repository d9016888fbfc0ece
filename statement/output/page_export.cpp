// The page export of the "MetaFile" destination.
#include "statement/output/page_export.h"

#include <vector>

#include "statement/output/export_text_file.h"

namespace lnstm {

std::string pageFileName(std::string_view base, std::int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return std::string(base) + digits + ".wmf";
}

std::string indexFileName(std::string_view base) { return std::string(base) + ".wsy"; }

namespace {

// An image that opens and holds bytes is a page; an empty or unreadable
// one is skipped without a word.
bool holdsAPage(ExportTextFile& file) {
  const bool page = file.openForReading() && file.bytes() > 0;
  file.close();
  return page;
}

bool writeIndex(ExportTextFile& file, std::string_view base, const std::vector<std::string>& names) {
  file.MYPREVIEWFILENAME = indexFileName(base);
  if (!file.create()) return false;
  file.ASC4.STRING = kIndexHeader;
  file.append();
  for (const std::string& name : names) {
    file.ASC4.STRING = name;
    file.append();
  }
  return file.commit();
}

}  // namespace

std::int32_t exportPages(rt::PageQueue& pages, std::string_view base, ExportShortfall* shortfall) {
  ExportShortfall missed;
  ExportTextFile& file = exportTextFile();
  std::int32_t copied = 0;
  std::vector<std::string> listed;
  const std::size_t count = pages.records();
  for (std::size_t p = 1; p <= count; ++p) {
    if (!pages.get(p)) continue;
    file.MYPREVIEWFILENAME = pages.FILENAME.trimmed();
    if (!holdsAPage(file)) continue;
    ++copied;
    const std::string target = pageFileName(base, copied);
    // A copy that failed is not listed: the index would name a file that
    // is missing or still holds a page of an earlier export.
    if (file.copyTo(target)) listed.push_back(target);
    else ++missed.pagesNotWritten;
  }
  if (!listed.empty() && !writeIndex(file, base, listed)) missed.indexNotWritten = true;
  file.close();
  if (shortfall) *shortfall = missed;
  return copied;
}

}  // namespace lnstm
