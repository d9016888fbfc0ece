// The layout engine: an open report run.
//
// Detail bands flow down the detail area, one below the other, and are
// never split. A band that does not fit in what is left of the page ends
// the page and goes to the top of the detail area of a new one. A page is
// started when its first band prints: the page header is drawn then, at
// its page position and with that page's number; the page footer is drawn
// when the page is finished. Each finished page becomes a page image, held
// in memory or spilled to the run's private folder past its bound
// (page_images.h), and an entry of the page queue.
//
// Landscape: the layout is made for portrait paper. A landscape page image
// is the paper turned (11000 wide, 8500 high); the portrait page is scaled
// uniformly by height ratio 8500/11000 and centred horizontally, so the
// whole layout stays on the page and no line is lost past its lower edge.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include "runtime/printer/print_pages.h"
#include "runtime/report/elements.h"
#include "runtime/report/page_images.h"
#include "runtime/report/report.h"

namespace rt::report {

namespace {

void drawControl(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  switch (control.kind) {
    case Control::Kind::Text: drawTextElement(control, ctx, page); break;
    case Control::Kind::Field: drawFieldElement(control, ctx, page); break;
    case Control::Kind::PageNumber: drawPageNumberElement(control, ctx, page); break;
    case Control::Kind::Line: drawLineElement(control, ctx, page); break;
  }
}

// Qt's font database, read once in a process, by the first run that asks
// (the others wait for it): a run's own thread joined, the once flag, or
// the flag that says they are read, orders the reading before every use
// of the fonts it read.
std::atomic<bool>& systemFontsRead() {
  static std::atomic<bool> read{false};
  return read;
}

void readSystemFonts() {
  static std::once_flag once;
  std::call_once(once, [] { QFontDatabase::families(); });
  systemFontsRead().store(true, std::memory_order_release);
}

// A thread that reads them while the caller goes on; none once they are
// read (a run of a bulk of statements starts no thread of its own).
std::jthread fontReader() {
  if (systemFontsRead().load(std::memory_order_acquire)) return {};
  return std::jthread(readSystemFonts);
}

}  // namespace

std::jthread readSystemFontsAhead() { return fontReader(); }

namespace {

int scaled(double v, double scale, double offset = 0) { return static_cast<int>(std::lround(offset + v * scale)); }

// Turns a finished portrait page into its landscape image (see above).
wmf::Page landscapeImage(const wmf::Page& portrait) {
  wmf::Page out;
  out.width = portrait.height;
  out.height = portrait.width;
  const double scale = static_cast<double>(out.height) / portrait.height;
  const double offsetX = (out.width - portrait.width * scale) / 2.0;
  for (wmf::TextRun run : portrait.texts) {
    run.x = scaled(run.x, scale, offsetX);
    run.y = scaled(run.y, scale);
    run.font.height = std::max(1, scaled(run.font.height, scale));
    out.texts.push_back(std::move(run));
  }
  for (wmf::Line line : portrait.lines) {
    line.x1 = scaled(line.x1, scale, offsetX);
    line.x2 = scaled(line.x2, scale, offsetX);
    line.y1 = scaled(line.y1, scale);
    line.y2 = scaled(line.y2, scale);
    out.lines.push_back(line);
  }
  return out;
}

}  // namespace

struct ReportRun::Impl {
  explicit Impl(const Report& r) : report(r), items(numberedItems(r)), facts(factsFor(report)) {}

  static std::vector<std::vector<ControlFacts>> factsFor(const Report& r) {
    std::vector<std::vector<ControlFacts>> all;
    for (const Band& band : r.bands) all.emplace_back(band.controls.size());
    return all;
  }

  Report report;  // the run's own copy: fonts may be replaced per run
  std::vector<ItemRef> items;
  // Per band and control, what drawing it works out once (elements.h).
  std::vector<std::vector<ControlFacts>> facts;
  bool landscape = false;
  bool marked = false;
  bool open = true;
  PageQueue* queue = nullptr;
  TextMeasure measure;
  PageImages images;
  std::optional<wmf::Page> page;  // the page being printed
  int pageNumber = 0;             // of the page being printed, or the last finished
  int cursorY = 0;                // top of the free part of the detail area
  std::size_t lastPageTexts = 0;  // what the last finished page held
  std::size_t lastPageLines = 0;
  // The system's fonts are read on a thread of their own as the run opens
  // (Qt's font database is thread-safe), so that the caller reads its data
  // meanwhile; the first band drawn waits for them. Last, so that it is
  // joined first.
  std::jthread fontsRead = fontReader();

  void awaitFonts() {
    if (fontsRead.joinable()) fontsRead.join();
  }

  int detailBottom() const { return report.detailY + report.detailHeight; }
  bool pageHoldsDetail() const { return cursorY > report.detailY; }

  const Font& fontOf(const Band& band, const Control& control) const {
    if (control.font) return *control.font;
    if (band.font) return *band.font;
    return report.font;
  }

  void drawBand(const Band& band, int x, int y) {
    awaitFonts();
    std::vector<ControlFacts>& known = facts[static_cast<std::size_t>(&band - report.bands.data())];
    for (std::size_t i = 0; i < band.controls.size(); ++i) {
      const Control& control = band.controls[i];
      ElementContext ctx{x, y, fontOf(band, control), pageNumber, &measure, &known[i]};
      drawControl(control, ctx, *page);
    }
  }

  void drawBandsOfKind(Band::Kind kind) {
    for (const Band& band : report.bands)
      if (band.kind == kind) drawBand(band, band.x, band.y);
  }

  void startPage() {
    ++pageNumber;
    page.emplace();
    // Room for as many texts and lines as the page before had: the pages
    // of a report are much alike, and each text joins without a move.
    page->texts.reserve(lastPageTexts);
    page->lines.reserve(lastPageLines);
    page->width = report.paperWidth;
    page->height = report.paperHeight;
    cursorY = report.detailY;
    drawBandsOfKind(Band::Kind::PageHeader);
  }

  void finishPage() {
    if (!page) return;
    drawBandsOfKind(Band::Kind::PageFooter);
    lastPageTexts = page->texts.size();
    lastPageLines = page->lines.size();
    // Two calls, not one with a conditional argument: that would copy the
    // portrait page, texts and all, only to encode it.
    const wmf::StoredPage& image = landscape ? images.add(landscapeImage(*page)) : images.add(*page);
    page.reset();
    if (queue) queue->append(image);
  }

  const Band& detailBand(std::string_view name) const {
    for (const Band& band : report.bands)
      if (band.kind == Band::Kind::Detail && band.name == name) return band;
    throw std::invalid_argument("the report has no detail band " + std::string(name));
  }

  void printDetail(const Band& band) {
    // A band taller than the whole detail area still prints, alone on its
    // page, rather than starting new pages for ever.
    if (page && pageHoldsDetail() && cursorY + band.height > detailBottom()) finishPage();
    if (!page) startPage();
    drawBand(band, report.detailX, cursorY);
    cursorY += band.height;
  }
};

namespace {

// Fonts are measured through Qt's font database, which only a GUI
// application has: a host without one gets an error it can report, not an
// abort inside Qt.
const Report& requireGuiApplication(const Report& report) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw std::runtime_error("el reporte necesita una aplicacion Qt con interfaz grafica (QGuiApplication)");
  return report;
}

}  // namespace

ReportRun::ReportRun(const Report& report) : impl_(std::make_unique<Impl>(requireGuiApplication(report))) {}
ReportRun::~ReportRun() = default;

int ReportRun::lastItem() const { return static_cast<int>(impl_->items.size()); }

void ReportRun::setItemFont(int item, const Font& font) {
  if (item < 1 || item > lastItem()) return;
  const ItemRef& ref = impl_->items[static_cast<std::size_t>(item - 1)];
  Band& band = impl_->report.bands[ref.band];
  if (ref.control)
    band.controls[*ref.control].font = font;
  else
    band.font = font;
  for (ControlFacts& known : impl_->facts[ref.band]) known.forgetFont();
}

void ReportRun::setLandscape(bool on) { impl_->landscape = on; }

void ReportRun::directToPageQueue(PageQueue& queue) { impl_->queue = &queue; }

void ReportRun::setPageMemoryBound(std::size_t bytes) { impl_->images.setMemoryBound(bytes); }

Geometry ReportRun::geometry() const { return geometryOf(impl_->report); }

void ReportRun::printBand(std::string_view name) {
  if (!impl_->open) return;
  impl_->printDetail(impl_->detailBand(name));
}

int ReportRun::pageNumber() const { return impl_->page ? impl_->pageNumber : impl_->pageNumber + 1; }

void ReportRun::completePage() {
  if (impl_->open) impl_->finishPage();
}

void ReportRun::markForPrinting() { impl_->marked = true; }

OutputOutcome ReportRun::close() {
  if (!impl_->open) return outputDone();
  OutputOutcome printed = outputDone();
  try {
    if (impl_->marked) {
      // A page still being printed belongs to what was asked for.
      impl_->finishPage();
      printed = printPages(impl_->images.pages(), printer(), impl_->landscape);
    }
  } catch (const std::bad_alloc&) {
    printed = outputFailed("No hay memoria suficiente para imprimir el reporte");
  } catch (const std::exception& e) {
    // The page images' own reason (a page that could not be kept).
    const std::string reason = e.what();
    printed = outputFailed(reason.empty() ? "No se pudo imprimir el reporte" : reason);
  }
  impl_->page.reset();
  impl_->images.removeAll();
  impl_->open = false;
  return printed;
}

bool ReportRun::isOpen() const { return impl_->open; }

}  // namespace rt::report
