// The report engine over the statement's real layout: page breaks, page
// header and number on every page, the page images held in memory up to
// the run's bound and past it in a private folder, their removal,
// landscape pages, item fonts, and what a field shows.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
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
#include "statement/procedure/statement.h"
#include "tests/printing/statement_pages.h"
#include "tests/support/page_dump.h"

namespace {

namespace fs = std::filesystem;
using rt::report::ReportRun;
using rt::wmf::Page;
using statement_pages::cp1252;

// Prints the statement's bands straight through the engine: employee,
// loan, the opening line and `rows` schedule lines, closing.
void printBands(lnstm::Statement& s, ReportRun& run, int rows) {
  run.printBand("EmployeeBand");
  run.printBand("LoanBand");
  for (int i = 0; i <= rows; ++i) {
    s.printing().variables().CPERIODO = i;
    run.printBand("ScheduleBand");
  }
  run.printBand("ClosingBand");
  run.completePage();
}

std::vector<Page> readPages(const rt::PageQueue& queue) {
  std::vector<Page> pages;
  for (std::size_t p = 1; p <= queue.records(); ++p) pages.push_back(queue.image(p).page());
  return pages;
}

// A schedule line shows its period as three digits, and nothing else on
// the page does.
bool isPeriod(const std::string& text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int scheduleLines(const Page& page) {
  return static_cast<int>(std::count_if(page.texts.begin(), page.texts.end(), [](const auto& r) { return isPeriod(r.text); }));
}

const rt::wmf::TextRun* findText(const Page& page, const std::string& text) {
  for (const auto& r : page.texts)
    if (r.text == text) return &r;
  return nullptr;
}

class EngineTest : public ::testing::Test {
 protected:
  statement_pages::FixtureLoan loan;
  lnstm::Statement s;
  rt::PageQueue queue;
};

TEST(FontTest, ArialResolvesToTheMetricCompatibleFace) {
  const QFontInfo info(QFont(QStringLiteral("Arial")));
  EXPECT_EQ(info.family().toStdString(), "Liberation Sans");
}

TEST_F(EngineTest, PagesBreakBetweenBandsAndClosingFollowsTheLastLine) {
  struct Case {
    int rows;                        // schedule rows after the opening line
    std::vector<int> linesPerPage;   // opening line included on page 1
    std::size_t closingPage;         // 1-based
    bool dumped = false;             // its pages in the reviewed dump
  };
  const Case cases[] = {
      {17, {18}, 1},          // the closing band still fits below line 18
      {18, {19, 0}, 2, true}, // it does not: alone on a new page
      {37, {38, 0}, 2},       // page 1 is full with 38 lines
      {38, {38, 1}, 2, true}, // line 39 opens page 2, the closing band follows it
      {87, {38, 50, 0}, 3},   // page 2 full with 50 lines
      {88, {38, 50, 1}, 3},
  };
  // Where each band lands on every page, for each case: in the reviewed
  // dump. Later pages continue right below the page header.
  std::string dumps;
  for (const Case& c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.rows));
    rt::PageQueue pages;
    ReportRun run(s.report());
    run.directToPageQueue(pages);
    printBands(s, run, c.rows);
    const std::vector<Page> images = readPages(pages);
    if (c.dumped) dumps += "=== " + std::to_string(c.rows) + " rows\n" + lnstm::test::dumpPages(images);
    ASSERT_EQ(images.size(), c.linesPerPage.size());
    for (std::size_t p = 0; p < images.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      EXPECT_EQ(scheduleLines(images[p]), c.linesPerPage[p]);
      // Later pages continue without the headings.
      if (p > 0) {
        EXPECT_EQ(findText(images[p], "Periodo"), nullptr);
      }
      EXPECT_EQ(findText(images[p], "Totales ..") != nullptr, p + 1 == c.closingPage);
    }
  }
  EXPECT_TRUE(lnstm::test::matchesGolden(dumps, LNSTM_SOURCE_DIR "/tests/layout/golden/page_breaks.txt"));
}

TEST_F(EngineTest, EveryPageShowsItsHeaderAndItsOwnNumber) {
  ReportRun run(s.report());
  run.directToPageQueue(queue);
  EXPECT_EQ(run.pageNumber(), 1);
  printBands(s, run, 100);
  const std::vector<Page> images = readPages(queue);
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t p = 0; p < images.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const auto* number = findText(images[p], "Pagina    " + std::to_string(p + 1));
    ASSERT_NE(number, nullptr);
    const auto* first = findText(images[0], "Pagina    1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::pair(number->x, number->y), std::pair(first->x, first->y)) << "where page 1 shows its number";
    ASSERT_NE(findText(images[p], "Impresion de Libranzas"), nullptr);
    ASSERT_NE(findText(images[p], cp1252("Compañía Ñandú S.A.")), nullptr);
    EXPECT_EQ(images[p].width, 8500);
    EXPECT_EQ(images[p].height, 11000);
  }
  EXPECT_EQ(run.pageNumber(), 4) << "the next page to be started";
}

TEST_F(EngineTest, NothingIsWrittenBeforeTheFirstBand) {
  ReportRun run(s.report());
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
    ReportRun run(s.report());
    run.directToPageQueue(queue);
    printBands(s, run, 60);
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
      ReportRun run(s.report());
      run.setPageMemoryBound(0);
      run.directToPageQueue(pages);
      printBands(s, run, 60);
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
      ReportRun run(s.report());
      run.setPageMemoryBound(bound);
      run.directToPageQueue(pages);
      printBands(s, run, 40);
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
  ReportRun a(s.report()), b(s.report());
  a.setPageMemoryBound(0);
  b.setPageMemoryBound(0);
  rt::PageQueue qa, qb;
  a.directToPageQueue(qa);
  b.directToPageQueue(qb);
  printBands(s, a, 1);
  printBands(s, b, 1);
  EXPECT_NE(fs::path(qa.image(1).file()).parent_path(), fs::path(qb.image(1).file()).parent_path());
}

TEST_F(EngineTest, LandscapeScalesThePortraitPageOntoTheTurnedPaper) {
  rt::PageQueue portraitQueue;
  ReportRun portrait(s.report());
  portrait.directToPageQueue(portraitQueue);
  printBands(s, portrait, 37);

  ReportRun landscape(s.report());
  landscape.setLandscape(true);
  landscape.directToPageQueue(queue);
  printBands(s, landscape, 37);

  const std::vector<Page> upright = readPages(portraitQueue);
  const std::vector<Page> turned = readPages(queue);
  ASSERT_EQ(turned.size(), upright.size()) << "the same layout, the same pages";
  const double scale = 8500.0 / 11000.0;
  const double offset = (11000 - 8500 * scale) / 2;
  for (std::size_t p = 0; p < turned.size(); ++p) {
    EXPECT_EQ(turned[p].width, 11000);
    EXPECT_EQ(turned[p].height, 8500);
    ASSERT_EQ(turned[p].texts.size(), upright[p].texts.size());
    for (std::size_t i = 0; i < turned[p].texts.size(); ++i) {
      const auto& t = turned[p].texts[i];
      const auto& u = upright[p].texts[i];
      EXPECT_EQ(t.text, u.text);
      EXPECT_NEAR(t.x, offset + u.x * scale, 1);
      EXPECT_NEAR(t.y, u.y * scale, 1);
      EXPECT_EQ(t.font.height, 86);  // 111 scaled
      EXPECT_LT(t.y + t.font.height, 8500) << t.text;
      EXPECT_GT(t.x, 0);
      EXPECT_LT(t.x, 11000);
    }
  }
}

TEST_F(EngineTest, ItemFontsReachLabelledItemsButNotTheTitle) {
  ReportRun run(s.report());
  run.directToPageQueue(queue);
  rt::report::Font serif;
  serif.face = "Liberation Serif";
  serif.points = 10;
  serif.weight = 700;
  serif.color = 0x00400080;
  for (int item = 1; item <= run.lastItem(); ++item) run.setItemFont(item, serif);
  run.setItemFont(0, rt::report::Font{});                  // out of range: ignored
  run.setItemFont(run.lastItem() + 1, rt::report::Font{});
  printBands(s, run, 1);
  const std::vector<Page> images = readPages(queue);
  ASSERT_EQ(images.size(), 1u);

  struct Case {
    const char* text;
    bool changed;
  };
  const Case cases[] = {
      {"Impresion de Libranzas", false},  // the title declares its own font
      {"Sistema - Korvanet", true},       // labelled text of the page header
      {"Pagina    1", true},
      {"Empleado :", true},
      {"Descripcion :", true},
      {"Prestamo No. :", true},  // unlabelled, no font of its own: follows its band
      {"001", true},
      {"Totales ..", true},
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
      EXPECT_EQ(run1->font, rt::wmf::FontSpec{});
    }
  }
  // The report it was opened from keeps its fonts.
  ReportRun fresh(s.report());
  rt::PageQueue freshQueue;
  fresh.directToPageQueue(freshQueue);
  printBands(s, fresh, 1);
  EXPECT_EQ(findText(readPages(freshQueue)[0], "Sistema - Korvanet")->font, rt::wmf::FontSpec{});
}

TEST(NumberedItemsTest, LabelledBandsComeBeforeTheirControls) {
  lnstm::Statement s;
  const auto items = rt::report::numberedItems(s.report());
  ASSERT_FALSE(items.empty());
  const auto& bands = s.report().bands;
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
  EXPECT_EQ(bandItems, (std::vector<std::string>{"LoanBand", "ClosingBand"}));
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
