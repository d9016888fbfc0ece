// The print preview component: shows the page images of a page queue, one
// page across, and answers whether the user chose to print.
//
// Interactive (rt::windowsAvailable()): a modal window (PreviewDialog)
// that holds the caller's thread until the user prints or leaves.
// Non-interactive: no window and no output; the answer is the process-wide
// setting of setPreviewAnswer (leave, by default).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/report/page_queue.h"

namespace rt {

// What the non-interactive preview answers: true, print; false, leave.
void setPreviewAnswer(bool print);

class PrintPreviewClass {
 public:
  // The two display options.
  enum class Option {
    Maximize,       // the window opens maximised
    ShowPageCount,  // the page line reads "Página 3 de 12", not "Página 3"
  };

  // Initial zoom of display(): 0 fits the whole page in the window, a
  // positive value is a zoom in per cent (100: actual size).
  static constexpr int kFitPage = 0;

  PrintPreviewClass();
  ~PrintPreviewClass();
  PrintPreviewClass(const PrintPreviewClass&) = delete;
  PrintPreviewClass& operator=(const PrintPreviewClass&) = delete;

  // Takes the pages of the queue (their images, in page order).
  void init(const PageQueue& pages);
  void setOption(Option option, bool on);
  bool option(Option option) const;
  // The window's title (UTF-8): what is shown, such as the loan and its
  // employee. Empty, the window is called "Vista previa".
  void setTitle(std::string utf8) { title_ = std::move(utf8); }
  const std::string& title() const { return title_; }

  // Shows the pages from firstPage (clamped to the pages there are) and
  // returns non-zero when the user chose to print. The pages lie in one
  // column, one across: across and down other than 1 are taken as 1.
  std::uint8_t display(int zoom = kFitPage, int firstPage = 1, int across = 1, int down = 1);

  // Lets the pages go; init() may be called again.
  void close();

  const std::vector<wmf::StoredPage>& pages() const { return pages_; }

 private:
  std::vector<wmf::StoredPage> pages_;
  std::string title_;
  bool maximize_ = false;
  bool showPageCount_ = false;
};

}  // namespace rt
