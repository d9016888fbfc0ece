// The preview component that the statement's finishing drives, and the
// answer of its non-interactive form.
#include "runtime/preview/print_preview.h"

#include <algorithm>
#include <atomic>

#include "runtime/preview/preview_dialog.h"
#include "runtime/windows/windows.h"

namespace rt {
namespace {

// Keeps a queue's page images from init() until close() and lets display() turn them into a print
// or leave answer, 1 or 0. Without windows that answer comes from one process-wide flag, atomic so
// that setting and reading it from different threads is no data race; otherwise a modal dialog
// decides.
std::atomic<bool> previewAnswer{false};  // process-wide: leave by default

}  // namespace

void setPreviewAnswer(bool print) { previewAnswer = print; }

PrintPreviewClass::PrintPreviewClass() = default;
PrintPreviewClass::~PrintPreviewClass() = default;

void PrintPreviewClass::init(const PageQueue& pages) {
  pages_ = pages.images();
}

void PrintPreviewClass::setOption(Option which, bool on) {
  (which == Option::Maximize ? maximize_ : showPageCount_) = on;
}

bool PrintPreviewClass::option(Option which) const {
  return which == Option::Maximize ? maximize_ : showPageCount_;
}

std::uint8_t PrintPreviewClass::display(int zoom, int firstPage, int /*across*/, int /*down*/) {
  if (!windowsAvailable()) return previewAnswer ? 1 : 0;
  PreviewDialog::Options options;
  options.maximize = maximize_;
  options.showPageCount = showPageCount_;
  // A negative zoom becomes 0, the whole-page fit: -5 gives 0, while 150 stays 150 per cent.
  options.zoom = std::max(zoom, 0);
  options.firstPage = firstPage;
  options.title = QString::fromStdString(title_);
  PreviewDialog dialog(pages_, options);
  return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

void PrintPreviewClass::close() { pages_.clear(); }

}  // namespace rt
