// Printing page images: through Qt's QPrinter to a CUPS queue, or into a
// PDF file when print-to-file is on.
#pragma once

#include <string>
#include <vector>

#include "runtime/printer/printer.h"
#include "runtime/values/output_outcome.h"
#include "runtime/wmf/stored_page.h"

namespace rt {

// Prints the page images (held in memory or in files) in order with the
// given settings (device name, print-to-file and file name, copies, the
// document's name as the job's title; landscape pages when asked).
// Done, or failed with what went wrong in words a user understands (a
// printer that does not exist, a print server that cannot be reached or
// that refuses the job, with its reason, a file that cannot be written,
// and why). Never reports a failure as success.
//
// Print-to-file makes the file's folder when it is missing and replaces
// the file only by the whole new PDF, synced to the disk; on any failure
// the file that was there stays as it was and no temporary file is left.
OutputOutcome printPages(const std::vector<wmf::StoredPage>& pageImages, const PrinterSettings& settings,
                         bool landscape = false);

}  // namespace rt
