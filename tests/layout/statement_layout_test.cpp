// The printed statement as the layout places it: over the example loan,
// whose company, names and descriptions carry accents, a first page with
// an opening balance, an ordinary line, a line paid otherwise and a line
// with an unknown concept is read back from its page image and compared
// with the reviewed dump of that page in golden/ (where each run stands,
// its alignment, its font and its text, and the lines drawn). Blank fields
// print nothing, and the page footer prints nothing, so neither shows in
// the dump. After a reviewed change of the layout, LNSTM_UPDATE_GOLDEN=1
// writes the golden files again.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "runtime/report/report.h"
#include "statement/output/page_export.h"
#include "tests/printing/statement_pages.h"
#include "tests/support/page_dump.h"

namespace {

using namespace statement_pages;

const std::string kGolden = LNSTM_SOURCE_DIR "/tests/layout/golden/";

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

}  // namespace
