// The printed statement as the layout places it: over the example loan,
// whose company, names and descriptions carry accents, a first page with
// an opening balance, an ordinary line, a line paid otherwise and a line
// with an unknown concept is read back from its page image and compared
// with the reviewed dump of that page in golden/ (where each run stands,
// its alignment, its font and its text, and the lines drawn). Blank fields
// print nothing, and the page footer prints nothing, so neither shows in
// the dump. The pages break where the statement's schedule capacity says.
// After a reviewed change of the layout, LNSTM_UPDATE_GOLDEN=1 writes the
// golden files again.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "runtime/report/report.h"
#include "runtime/wmf/metafile.h"
#include "statement/layout/statement_report.h"
#include "statement/output/page_export.h"
#include "tests/printing/statement_pages.h"
#include "tests/support/page_dump.h"

namespace {

using lnstm::test::findText;
using lnstm::test::readPages;

using namespace statement_pages;

const std::string kGolden = LNSTM_SOURCE_DIR "/tests/layout/golden/";

using rt::report::ReportRun;
using rt::wmf::Page;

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

// A schedule line shows its period as three digits, and nothing else on
// the page does.
bool isPeriod(const std::string& text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int scheduleLines(const Page& page) {
  return static_cast<int>(std::count_if(page.texts.begin(), page.texts.end(), [](const auto& r) { return isPeriod(r.text); }));
}

TEST(StatementLayout, FirstPageMatchesTheReviewedDump) {
  ConceptTable concepts{{{"C01", "Préstamo libre inversión cuota ordinaria"}}};
  FixtureLoan loan;
  lnstm::Statement s;
  addRows(s, {
                 {2, 15, "C01", 100000, 30000, 1500, 1400000, "", "!"},
                 {3, 1, "", 100000, 28000, 1500, 1300000, "P", ""},
                 {3, 15, "ZZZ", 1300000, 26000, 0, 0, "", ""},
             });
  const std::vector<rt::wmf::Page> pages = printPages(s);
  EXPECT_TRUE(lnstm::test::matchesGolden(lnstm::test::dumpPages(pages), kGolden + "first_page.txt"));
}

// With no schedule: the amount to pay 0, the totals row its label only,
// no schedule line but the opening balance.
TEST(StatementLayout, EmptySchedulePageMatchesTheReviewedDump) {
  ConceptTable concepts{{}};
  FixtureLoan loan;
  lnstm::Statement s;
  const std::vector<rt::wmf::Page> pages = printPages(s);
  EXPECT_TRUE(lnstm::test::matchesGolden(lnstm::test::dumpPages(pages), kGolden + "empty_schedule.txt"));
}

}  // namespace

namespace {

// A dump that differs from its golden file, or a golden file missing,
// fails and says where; the comparison is exact to the blank.
TEST(GoldenDump, DifferencesAndMissingFilesFail) {
  const QByteArray update = qgetenv("LNSTM_UPDATE_GOLDEN");
  qunsetenv("LNSTM_UPDATE_GOLDEN");
  QTemporaryDir dir;
  const std::string golden = (dir.path() + "/page.txt").toStdString();
  {
    QFile file(QString::fromStdString(golden));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("== page 1\ntext \"a\"\n");
  }
  EXPECT_TRUE(lnstm::test::matchesGolden("== page 1\ntext \"a\"\n", golden));
  const ::testing::AssertionResult moved = lnstm::test::matchesGolden("== page 1\ntext \"a \"\n", golden);
  EXPECT_FALSE(moved);
  EXPECT_NE(std::string(moved.message()).find("line 2"), std::string::npos) << moved.message();
  EXPECT_FALSE(lnstm::test::matchesGolden("== page 1\ntext \"a\"\n== page 2\n", golden));
  EXPECT_FALSE(lnstm::test::matchesGolden("", dir.path().toStdString() + "/none.txt"));
  if (!update.isNull()) qputenv("LNSTM_UPDATE_GOLDEN", update);
}

// The "MetaFile" index starts with the statement's own geometry: its
// detail area, its paper and the height of its first detail band.
TEST(StatementLayout, TheIndexHeaderTellsTheStatementsGeometry) {
  lnstm::Statement s;
  EXPECT_EQ(lnstm::indexHeader(rt::report::geometryOf(s.report())),
            "#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,240)");
}

// The capacity as the statement's paper and bands give it: 38 lines on
// the first page below the employee and loan bands, 50 on the later ones,
// and 18 on the first page with the closing band below them.
TEST(StatementLayout, TheScheduleCapacityFollowsFromTheDetailAreaAndTheBands) {
  lnstm::Statement s;
  const lnstm::ScheduleCapacity capacity = lnstm::scheduleCapacity(s.report());
  EXPECT_EQ(capacity.firstPage, (8875 - 240 - 1760) / 177);
  EXPECT_EQ(capacity.laterPages, 8875 / 177);
  EXPECT_EQ(capacity.firstPageWithClosing, (8875 - 240 - 1760 - 3594) / 177);
}

TEST(StatementLayout, PagesBreakBetweenBandsAndClosingFollowsTheLastLine) {
  statement_pages::FixtureLoan loan;
  lnstm::Statement s;
  const lnstm::ScheduleCapacity capacity = lnstm::scheduleCapacity(s.report());
  const int first = capacity.firstPage, later = capacity.laterPages, closing = capacity.firstPageWithClosing;
  struct Case {
    int lines;                       // the opening line included
    std::vector<int> linesPerPage;
    std::size_t closingPage;         // 1-based
    bool dumped = false;             // its pages in the reviewed dump
  };
  const Case cases[] = {
      {closing, {closing}, 1},                   // the closing band still fits below the lines
      {closing + 1, {closing + 1, 0}, 2, true},  // it does not: alone on a new page
      {first, {first, 0}, 2},                    // page 1 full
      {first + 1, {first, 1}, 2, true},          // the next line opens page 2, the closing band follows it
      {first + later, {first, later, 0}, 3},     // page 2 full
      {first + later + 1, {first, later, 1}, 3},
  };
  // Where each band lands on every page, for each case: in the reviewed
  // dump. Later pages continue right below the page header.
  std::string dumps;
  for (const Case& c : cases) {
    const int rows = c.lines - 1;  // schedule rows after the opening line
    SCOPED_TRACE("rows " + std::to_string(rows));
    rt::PageQueue pages;
    ReportRun run(s.report());
    run.directToPageQueue(pages);
    printBands(s, run, rows);
    const std::vector<Page> images = readPages(pages);
    if (c.dumped) dumps += "=== " + std::to_string(rows) + " rows\n" + lnstm::test::dumpPages(images);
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
  EXPECT_TRUE(lnstm::test::matchesGolden(dumps, kGolden + "page_breaks.txt"));
}

// The statement's numbered items: its two labelled bands, each before its
// controls.
TEST(StatementLayout, TheLabelledBandsAreTheLoanAndClosingBands) {
  lnstm::Statement s;
  std::vector<std::string> bandItems;
  for (const auto& item : rt::report::numberedItems(s.report()))
    if (!item.control) bandItems.push_back(s.report().bands[item.band].name);
  EXPECT_EQ(bandItems, (std::vector<std::string>{"LoanBand", "ClosingBand"}));
}

// A font set on every numbered item reaches the statement's labelled
// items and the loan band's unlabelled labels (through their band), never
// the title, which declares its own font.
TEST(StatementLayout, ItemFontsReachLabelledItemsButNotTheTitle) {
  statement_pages::FixtureLoan loan;
  lnstm::Statement s;
  rt::PageQueue queue;
  ReportRun run(s.report());
  run.directToPageQueue(queue);
  rt::report::Font serif;
  serif.face = "Liberation Serif";
  serif.points = 10;
  serif.weight = 700;
  serif.color = 0x00400080;
  for (int item = 1; item <= run.lastItem(); ++item) run.setItemFont(item, serif);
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
    const auto* text = findText(images[0], c.text);
    ASSERT_NE(text, nullptr);
    if (c.changed) {
      EXPECT_EQ(text->font.face, "Liberation Serif");
      EXPECT_EQ(text->font.height, 139);
      EXPECT_EQ(text->font.weight, 700);
      EXPECT_EQ(text->font.color, 0x00400080u);
    } else {
      EXPECT_EQ(text->font, rt::wmf::FontSpec{});  // Arial, 8 points, regular
    }
  }
}

}  // namespace
