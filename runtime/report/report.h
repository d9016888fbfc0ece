// The report engine: a report held as data, and its run.
//
// A Report is paper, a detail area, a font, and bands (page header, detail
// bands, page footer) made of controls: fixed texts, variables shown
// through a picture, the page number and rule lines, with positions and
// sizes in thousandths of an inch. Controls bind to their variables by
// reference (a Source reads the variable when the band prints).
//
// A ReportRun is an open report: it lays detail bands out one below the
// other in the detail area, starts a new page (with its page header and
// footer) when a band does not fit, and turns each finished page into a
// page image listed in the page queue, held in memory up to the run's
// bound and beyond it in a file of its private temporary folder
// (page_images.h). Closing a run that was marked prints its pages with the
// calling thread's printer settings; the page images are let go when the
// run is closed, on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "runtime/dates/day_number.h"
#include "runtime/decimal/decimal.h"
#include "runtime/report/page_queue.h"
#include "runtime/text/fixed_text.h"
#include "runtime/values/output_outcome.h"
#include "runtime/values/stored.h"

namespace rt::report {

enum class Align { Left, Center, Right };

// A font of the report. Without one of its own, a report prints in the
// engine's font, the one a page image assumes when it names none
// (rt::wmf::FontSpec): Arial, 8 points, regular, default colour.
struct Font {
  std::string face = "Arial";
  double points = 8;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint32_t color = 0;  // 0x00BBGGRR
  friend bool operator==(const Font&, const Font&) = default;
};

// The value a control shows, read when its band prints.
using Value = std::variant<std::string /* Windows-1252 text */, Decimal>;
using Source = std::function<Value()>;

// Bindings by reference. A text bound to a date or time picture holds the
// day number (or clock count) in decimal digits, as the key texts do.
template <std::size_t N> Source bind(const String<N>& v) { return [&v] { return Value(std::string(v.view())); }; }
template <std::size_t N> Source bind(const CString<N>& v) { return [&v] { return Value(std::string(v.view())); }; }
inline Source bind(const double& v) { return [&v] { return Value(Decimal::fromDouble(v)); }; }
inline Source bind(const Real& v) { return [&v] { return Value(Decimal::fromDouble(v.get())); }; }
inline Source bind(const std::int32_t& v) { return [&v] { return Value(Decimal(v)); }; }
inline Source bind(const Long& v) { return [&v] { return Value(Decimal(v.get())); }; }
template <int D> Source bind(const WholeDecimal<D>& v) { return [&v] { return Value(v.decimal()); }; }
inline Source bind(const StoredDate& v) { return [&v] { return Value(Decimal(v.dayNumber())); }; }

struct Control {
  enum class Kind { Text, Field, PageNumber, Line };
  Kind kind = Kind::Text;
  std::string label;         // field label ("?STRING38", "MSP:EMPLEADO"); empty: none
  int x = 0, y = 0;
  int width = -1, height = -1;  // -1: natural size from the font's metrics
  Align align = Align::Left;
  int inset = 0;             // right/centre inset inside the box
  std::string text;          // fixed text, Windows-1252, trailing blanks kept
  std::string picture;       // Field and PageNumber
  Source source;             // Field
  std::optional<Font> font;  // its own font; else the band's, else the report's
};

struct Band {
  enum class Kind { PageHeader, Detail, PageFooter };
  std::string name;          // "PageHeader", "EmployeeBand", ...
  Kind kind = Kind::Detail;
  std::string label;         // field label of the band; empty: none
  int x = 0, y = 0, width = 0, height = 0;  // header/footer: page position
  std::optional<Font> font;
  std::vector<Control> controls;
};

// Paper type codes, as the page index names them.
inline constexpr int kLetterPaper = 1;
inline constexpr int kPaperOfItsOwnSize = 256;  // a size the report gives

// A report states its own paper, detail area and font. One that does not
// is laid out on letter paper with half-inch margins, in the engine's font.
struct Report {
  int paperWidth = 8500, paperHeight = 11000, paperType = kLetterPaper;
  int detailX = 500, detailY = 500, detailWidth = 7500, detailHeight = 10000;
  Font font;
  std::vector<Band> bands;   // in declaration order
};

// Where a report lays its pages out, in thousandths of an inch: the paper
// (its type and size), the detail area, and the height of the first
// detail band (0 when there is none).
struct Geometry {
  int paperType = 0, paperWidth = 0, paperHeight = 0;
  int detailX = 0, detailY = 0, detailWidth = 0, detailHeight = 0;
  int firstDetailHeight = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
Geometry geometryOf(const Report& report);

// How many detail bands `bandHeight` high a page holds one below the
// other when `used` thousandths of its detail area are already printed:
// the run ends a page before a band that would run past the foot of the
// area, except on a page that holds no detail yet, where a band too tall
// still prints alone. A band of no height never fills a page: the most an
// int holds.
int detailCapacity(const Report& report, int bandHeight, int used = 0);

// A numbered item: a labelled control or band, numbered 1.. in layout order.
struct ItemRef {
  std::size_t band = 0;
  std::optional<std::size_t> control;  // empty: the band itself
};
std::vector<ItemRef> numberedItems(const Report& report);

// Starts reading the system's fonts on a thread of its own, for a caller
// that knows reports will run (a run of many statements, before its other
// preparations): the first report run then finds them read. No thread
// once they are read; joining it, or dropping it, only waits for them.
std::jthread readSystemFontsAhead();

class ReportRun {
 public:
  explicit ReportRun(const Report& report);  // opens the report
  ~ReportRun();                              // closes it; removes the page images
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  int lastItem() const;
  void setItemFont(int item, const Font& font);
  void setLandscape(bool on);
  // Pages go, as page images, into this queue (instead of the printer).
  void directToPageQueue(PageQueue& queue);
  // The bytes of page images held in memory before further pages go to
  // files (by default pageMemoryBound()); for pages still to come.
  void setPageMemoryBound(std::size_t bytes);
  // The report's paper and detail area, as the run lays pages out.
  Geometry geometry() const;

  void printBand(std::string_view name);
  int pageNumber() const;     // of the page being printed, from 1
  void completePage();        // finish the current page, if it holds anything

  void markForPrinting();
  // Closes the report: when marked, prints the queued pages with the
  // thread's printer settings, then removes the page images. Done when
  // the pages were printed or none was asked for; else failed with the
  // reason (of the printing, or of the last page that could not be kept).
  OutputOutcome close();
  bool isOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt::report
