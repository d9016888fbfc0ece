// The report engine over a small layout of the tests' own
// (small_report.h): page breaks as the detail capacity says, page header
// and number on every page, the page images held in memory up to the
// run's bound and past it in a private folder, their removal, landscape
// pages, item fonts, what a field shows, and the widths a thread keeps.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>

#include "runtime/printer/printer.h"
#include "runtime/report/elements.h"
#include "runtime/report/page_images.h"
#include "runtime/report/report.h"
#include "runtime/wmf/metafile.h"
#include "tests/report/small_report.h"
#include "tests/support/page_dump.h"

namespace {

using lnstm::test::findText;
using lnstm::test::readPages;

namespace fs = std::filesystem;
using rt::report::ReportRun;
using rt::wmf::Page;

// A row shows its number as three digits, and nothing else on the page
// does.
bool isRowNumber(const std::string& text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int rowsOn(const Page& page) {
  return static_cast<int>(std::count_if(page.texts.begin(), page.texts.end(), [](const auto& r) { return isRowNumber(r.text); }));
}

class EngineTest : public ::testing::Test {
 protected:
  void printBands(ReportRun& run, int rows) { small.print(run, rows); }
  const rt::report::Report& layout() const { return small.report(); }

  small_report::SmallReport small;
  rt::PageQueue queue;
};

TEST(FontTest, ArialResolvesToTheMetricCompatibleFace) {
  const QFontInfo info(QFont(QStringLiteral("Arial")));
  EXPECT_EQ(info.family().toStdString(), "Liberation Sans");
}

// The detail capacity follows the engine's rule: a band fits while its
// foot stays within the detail area; a page without detail takes a band
// however tall.
// The widths a thread keeps from one report to the next are the widths a
// thread that measured nothing before finds, past the number kept too.
TEST(TextMeasureTest, WidthsKeptOnAThreadAreThoseMeasuredAfresh) {
  std::vector<rt::report::Font> fonts(5);
  fonts[1].weight = 700;
  fonts[2].face = "Liberation Serif";
  fonts[2].points = 20;
  fonts[3] = fonts[2];
  fonts[3].italic = true;
  fonts[4].points = 8.01;  // the same measuring font as the first
  const std::vector<std::string> texts{"TOTAL A PAGAR", "$ 1.234.567,89", "31/12/2026", "\xD1" "and\xFA", "", "W"};
  // Each font's widths, the fonts measured in the order given: were two
  // fonts that measure apart kept as one, the first measured would decide.
  const auto measureAll = [&](bool reversed) {
    std::vector<double> widths(fonts.size() * texts.size());
    rt::report::TextMeasure measure;
    for (std::size_t k = 0; k < fonts.size(); ++k) {
      const std::size_t f = reversed ? fonts.size() - 1 - k : k;
      for (std::size_t t = 0; t < texts.size(); ++t) widths[f * texts.size() + t] = measure.width(fonts[f], texts[t]);
    }
    return widths;
  };
  std::vector<double> fresh;
  std::thread([&] { fresh = measureAll(/*reversed=*/true); }).join();

  EXPECT_EQ(measureAll(false), fresh);
  {
    rt::report::TextMeasure other;  // many more texts than are kept
    for (int i = 0; i < 5000; ++i) other.width(fonts[0], std::to_string(i * 7919));
  }
  EXPECT_EQ(measureAll(false), fresh);
  EXPECT_EQ(fresh[0], fresh[4 * texts.size()]) << "fonts that measure alike";
  EXPECT_NE(fresh[0], fresh[texts.size()]) << "bold is wider";
}

TEST(DetailCapacityTest, CountsTheBandsThatFitBelowWhatIsPrinted) {
  rt::report::Report report;
  report.detailHeight = 1000;
  const struct {
    int band, used, fits;
  } cases[] = {
      {100, 0, 10},    {300, 0, 3},   {100, 50, 9},   {100, 1000, 0},
      {100, 1200, 0},  {1500, 0, 1},  {1500, 10, 0},  {1000, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.band) + " below " + std::to_string(c.used));
    EXPECT_EQ(rt::report::detailCapacity(report, c.band, c.used), c.fits);
  }
  EXPECT_EQ(rt::report::detailCapacity(report, 0), std::numeric_limits<int>::max());
}

TEST_F(EngineTest, PagesBreakBetweenBandsAsTheDetailCapacitySays) {
  using namespace small_report;
  const int first = rt::report::detailCapacity(layout(), kRowHeight, kHeadHeight);
  const int later = rt::report::detailCapacity(layout(), kRowHeight);
  const int withClosing = rt::report::detailCapacity(layout(), kRowHeight, kHeadHeight + kClosingHeight);
  ASSERT_EQ(std::tuple(first, later, withClosing), std::tuple(42, 47, 27)) << "the fixture's own figures";
  struct Case {
    int rows;
    std::vector<int> rowsPerPage;
    std::size_t closingPage;  // 1-based
  };
  const Case cases[] = {
      {withClosing, {withClosing}, 1},          // the closing band still fits
      {withClosing + 1, {withClosing + 1, 0}, 2},  // it does not: alone on a new page
      {first, {first, 0}, 2},                   // page 1 full
      {first + 1, {first, 1}, 2},               // the next row opens page 2, the closing band follows
      {first + later, {first, later, 0}, 3},    // page 2 full
      {first + later + 1, {first, later, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.rows));
    rt::PageQueue pages;
    ReportRun run(layout());
    run.directToPageQueue(pages);
    printBands(run, c.rows);
    const std::vector<Page> images = readPages(pages);
    ASSERT_EQ(images.size(), c.rowsPerPage.size());
    for (std::size_t p = 0; p < images.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      EXPECT_EQ(rowsOn(images[p]), c.rowsPerPage[p]);
      EXPECT_EQ(findText(images[p], kHeading) != nullptr, p == 0) << "the head band prints once";
      EXPECT_EQ(findText(images[p], kTotals) != nullptr, p + 1 == c.closingPage);
    }
  }
}

TEST_F(EngineTest, EveryPageShowsItsHeaderAndItsOwnNumber) {
  ReportRun run(layout());
  run.directToPageQueue(queue);
  EXPECT_EQ(run.pageNumber(), 1);
  printBands(run, 100);
  const std::vector<Page> images = readPages(queue);
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t p = 0; p < images.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const auto* number = findText(images[p], "Pagina    " + std::to_string(p + 1));
    ASSERT_NE(number, nullptr);
    const auto* first = findText(images[0], "Pagina    1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::pair(number->x, number->y), std::pair(first->x, first->y)) << "where page 1 shows its number";
    ASSERT_NE(findText(images[p], small_report::kTitle), nullptr);
    ASSERT_NE(findText(images[p], small_report::kCompany), nullptr);
    EXPECT_EQ(images[p].width, small_report::kPaperWidth) << "the report's own paper";
    EXPECT_EQ(images[p].height, small_report::kPaperHeight);
  }
  EXPECT_EQ(run.pageNumber(), 4) << "the next page to be started";
}

TEST_F(EngineTest, NothingIsWrittenBeforeTheFirstBand) {
  ReportRun run(layout());
  run.directToPageQueue(queue);
  run.completePage();
  EXPECT_EQ(queue.records(), 0u);
  EXPECT_TRUE(run.close().ok());
}

// Within the bound the pages are held in memory and no folder is made.
TEST_F(EngineTest, PageImagesWithinTheBoundAreHeldInMemory) {
  const QTemporaryDir tmp;
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toLocal8Bit());
  {
    ReportRun run(layout());
    run.directToPageQueue(queue);
    printBands(run, 60);
    ASSERT_EQ(queue.records(), 2u);
    for (std::size_t p = 1; p <= queue.records(); ++p) EXPECT_TRUE(queue.image(p).isHeld()) << p;
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_TRUE(run.close().ok());
  }
  if (saved.isEmpty()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", saved);
  EXPECT_EQ(readPages(queue).size(), 2u) << "held pages read until the queue lets them go";
}

TEST_F(EngineTest, PageImagesPastTheBoundLiveInAPrivateFolderUntilTheRunIsClosed) {
  for (const bool closeExplicitly : {true, false}) {
    SCOPED_TRACE(closeExplicitly ? "close" : "destructor");
    rt::PageQueue pages;
    fs::path folder;
    std::vector<std::string> files;
    {
      ReportRun run(layout());
      run.setPageMemoryBound(0);
      run.directToPageQueue(pages);
      printBands(run, 60);
      ASSERT_EQ(pages.records(), 2u);
      for (std::size_t p = 1; p <= pages.records(); ++p) files.push_back(pages.image(p).file());
      folder = fs::path(files.front()).parent_path();
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      for (const auto& f : files) {
        EXPECT_EQ(fs::path(f).parent_path(), folder);
        EXPECT_GT(fs::file_size(f), 0u);
      }
      if (closeExplicitly) {
        EXPECT_TRUE(run.close().ok());
        EXPECT_FALSE(run.isOpen());
        EXPECT_FALSE(fs::exists(folder));
        run.printBand("ScheduleBand");  // a closed run prints nothing more
        run.completePage();
        EXPECT_EQ(pages.records(), 2u);
      }
    }
    for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(EngineTest, AMarkedRunPrintsItsPagesWhenClosedAndReportsAFailure) {
  const QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  struct Case {
    std::string file;
    bool succeeds;
  };
  std::ofstream(out.filePath("plain").toStdString()) << "a file, not a folder";
  const Case cases[] = {
      {out.filePath("statement.pdf").toStdString(), true},
      {out.filePath("missing/folder/statement.pdf").toStdString(), true},  // the folder is made
      {out.filePath("plain/folder/statement.pdf").toStdString(), false},
  };
  const rt::PrinterSettings saved = rt::printer();
  for (const std::size_t bound : {rt::report::kDefaultPageMemory, std::size_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file + (bound == 0 ? " (pages in files)" : " (pages in memory)"));
      std::error_code ignored;
      fs::remove(c.file, ignored);
      rt::printer().printToFile = true;
      rt::printer().fileName = c.file;
      rt::printer().copies = 1;
      rt::PageQueue pages;
      ReportRun run(layout());
      run.setPageMemoryBound(bound);
      run.directToPageQueue(pages);
      printBands(run, 40);
      run.markForPrinting();
      const rt::OutputOutcome printed = run.close();
      EXPECT_EQ(printed.ok(), c.succeeds) << printed.reason;
      EXPECT_EQ(printed.reason.empty(), c.succeeds) << "a failure says why";
      EXPECT_EQ(fs::exists(c.file) && fs::file_size(c.file) > 0, c.succeeds);
      if (bound == 0) {
        EXPECT_FALSE(fs::exists(pages.image(1).file())) << "page images removed either way";
      }
    }
  }
  rt::printer() = saved;
}

TEST_F(EngineTest, TwoRunsUseDifferentFolders) {
  ReportRun a(layout()), b(layout());
  a.setPageMemoryBound(0);
  b.setPageMemoryBound(0);
  rt::PageQueue qa, qb;
  a.directToPageQueue(qa);
  b.directToPageQueue(qb);
  printBands(a, 1);
  printBands(b, 1);
  EXPECT_NE(fs::path(qa.image(1).file()).parent_path(), fs::path(qb.image(1).file()).parent_path());
}

TEST_F(EngineTest, LandscapeScalesThePortraitPageOntoTheTurnedPaper) {
  rt::PageQueue portraitQueue;
  ReportRun portrait(layout());
  portrait.directToPageQueue(portraitQueue);
  printBands(portrait, 37);

  ReportRun landscape(layout());
  landscape.setLandscape(true);
  landscape.directToPageQueue(queue);
  printBands(landscape, 37);

  const std::vector<Page> upright = readPages(portraitQueue);
  const std::vector<Page> turned = readPages(queue);
  ASSERT_EQ(turned.size(), upright.size()) << "the same layout, the same pages";
  const int width = small_report::kPaperWidth, height = small_report::kPaperHeight;
  const double scale = static_cast<double>(width) / height;
  const double offset = (height - width * scale) / 2;
  for (std::size_t p = 0; p < turned.size(); ++p) {
    EXPECT_EQ(turned[p].width, height);
    EXPECT_EQ(turned[p].height, width);
    ASSERT_EQ(turned[p].texts.size(), upright[p].texts.size());
    for (std::size_t i = 0; i < turned[p].texts.size(); ++i) {
      const auto& t = turned[p].texts[i];
      const auto& u = upright[p].texts[i];
      EXPECT_EQ(t.text, u.text);
      EXPECT_NEAR(t.x, offset + u.x * scale, 1);
      EXPECT_NEAR(t.y, u.y * scale, 1);
      EXPECT_EQ(t.font.height, std::lround(111 * scale)) << "8 points scaled";
      EXPECT_LT(t.y + t.font.height, width) << t.text;
      EXPECT_GT(t.x, 0);
      EXPECT_LT(t.x, height);
    }
  }
}

TEST_F(EngineTest, ItemFontsReachLabelledItemsButNotAnUnlabelledTextWithItsOwnFont) {
  ReportRun run(layout());
  run.directToPageQueue(queue);
  rt::report::Font serif;
  serif.face = "Liberation Serif";
  serif.points = 10;
  serif.weight = 700;
  serif.color = 0x00400080;
  for (int item = 1; item <= run.lastItem(); ++item) run.setItemFont(item, serif);
  run.setItemFont(0, rt::report::Font{});                  // out of range: ignored
  run.setItemFont(run.lastItem() + 1, rt::report::Font{});
  printBands(run, 1);
  const std::vector<Page> images = readPages(queue);
  ASSERT_EQ(images.size(), 1u);

  struct Case {
    const char* text;
    bool changed;
  };
  const Case cases[] = {
      {small_report::kTitle, false},   // unlabelled, its own font
      {small_report::kSystem, true},   // labelled text of the page header
      {"Pagina    1", true},
      {small_report::kHeading, true},  // unlabelled, no font of its own: follows its labelled band
      {"001", true},                   // a labelled field of an unlabelled band
      {small_report::kTotals, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto* run1 = findText(images[0], c.text);
    ASSERT_NE(run1, nullptr);
    if (c.changed) {
      EXPECT_EQ(run1->font.face, "Liberation Serif");
      EXPECT_EQ(run1->font.height, 139);
      EXPECT_EQ(run1->font.weight, 700);
      EXPECT_EQ(run1->font.color, 0x00400080u);
    } else {
      EXPECT_EQ(run1->font.face, "Liberation Sans");
    }
  }
  // The report it was opened from keeps its fonts; a report without a font
  // of its own prints in the engine's, the page image's default.
  ReportRun fresh(layout());
  rt::PageQueue freshQueue;
  fresh.directToPageQueue(freshQueue);
  printBands(fresh, 1);
  EXPECT_EQ(findText(readPages(freshQueue)[0], small_report::kSystem)->font, rt::wmf::FontSpec{});
}

// A run works a control's font, as the page image names it, and the
// natural width of its box out once; a font replaced between two bands
// shows from the next band on, in the text's font and, for a text aligned
// on the right of its natural box, in where it stands.
TEST_F(EngineTest, AFontReplacedBetweenBandsShowsFromTheNextBand) {
  rt::report::Report report = layout();
  for (rt::report::Band& band : report.bands)
    for (rt::report::Control& control : band.controls)
      if (control.label == "ROW:NUMBER") control.align = rt::report::Align::Right;
  ReportRun run(report);
  run.directToPageQueue(queue);
  std::optional<int> rowItem;
  const std::vector<rt::report::ItemRef> items = rt::report::numberedItems(report);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].control && report.bands[items[i].band].controls[*items[i].control].label == "ROW:NUMBER")
      rowItem = static_cast<int>(i + 1);
  ASSERT_TRUE(rowItem);
  rt::report::Font large;
  large.face = "Liberation Serif";
  large.points = 20;

  run.printBand(small_report::kHead);
  small.setRowNumber(1);
  run.printBand(small_report::kRow);
  run.setItemFont(*rowItem, large);
  small.setRowNumber(2);
  run.printBand(small_report::kRow);
  run.completePage();

  const std::vector<Page> images = readPages(queue);
  ASSERT_EQ(images.size(), 1u);
  const auto* before = findText(images[0], "001");
  const auto* after = findText(images[0], "002");
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(before->font, rt::wmf::FontSpec{});
  EXPECT_EQ(after->font.face, "Liberation Serif");
  EXPECT_EQ(after->font.height, rt::report::characterHeight(20));
  EXPECT_GT(after->x, before->x) << "the wider box of the larger font";
}

TEST(NumberedItemsTest, LabelledBandsComeBeforeTheirControls) {
  const small_report::SmallReport small;
  const auto items = rt::report::numberedItems(small.report());
  ASSERT_FALSE(items.empty());
  const auto& bands = small.report().bands;
  std::vector<std::string> bandItems;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (item.control) {
      EXPECT_FALSE(bands[item.band].controls[*item.control].label.empty());
      if (i > 0) {
        const auto& prev = items[i - 1];
        EXPECT_TRUE(prev.band < item.band || (prev.band == item.band && (!prev.control || *prev.control < *item.control)));
      }
    } else {
      bandItems.push_back(bands[item.band].name);
    }
  }
  EXPECT_EQ(bandItems, (std::vector<std::string>{small_report::kHead, small_report::kClosing}));
}

TEST(FieldDisplayTest, ValuesShowThroughTheirPicture) {
  using rt::Decimal;
  using rt::report::Value;
  const std::string day = std::string(rt::dayKey(rt::dayNumber(2, 15, 2021)).view());
  struct Case {
    const char* picture;
    Value value;
    std::string shown;
  };
  const Case cases[] = {
      {"d6.b", Value(std::string(8, ' ')), std::string(10, ' ')},  // no date
      {"d6.b", Value(day), "15.02.2021"},                          // day-number text
      {"d6.", Value(Decimal(rt::dayNumber(3, 14, 2024))), "14.03.2024"},
      {"n12b", Value(std::string("     130,000")), "     130,000"},  // a pictured total
      {"n12b", Value(std::string(12, ' ')), std::string(12, ' ')},   // blank reads as 0
      {"n12b", Value(std::string(12, '#')), std::string(12, '#')},   // an overflowed total
      {"s4", Value(std::string("ABCDEF")), "ABCD"},
      {"n03", Value(Decimal(7)), "007"},
      {"n-12b", Value(Decimal::fromDouble(-2500.0)), "      -2,500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(rt::report::fieldDisplay(c.picture, c.value), c.shown);
  }
}

}  // namespace
