// Pictures of the preview and the progress window on a real X display (a
// private Xvfb), saved as screenshots/preview.png, preview-thumbnails.png
// and progress.png in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>


#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/preview/preview_dialog.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/thumbnail_panel.h"
#include "runtime/windows/windows.h"
#include "runtime/wmf/metafile.h"
#include "statement/progress/progress_window.h"
#include "statement/procedure/statement.h"
#include "tests/printing/statement_pages.h"
#include "tests/support/screenshots.h"

namespace {


using lnstm::test::screenshotPath;

void expectDrawnPng(const QPixmap& shot, const QString& path) { lnstm::test::expectDrawnPng(shot, path, 50, 30); }

// The real statement of a loan of 24 installments: two pages, the second
// holding the totals and the authorisation text; more installments, more
// pages.
std::vector<std::string> statementPages(const QTemporaryDir& dir, int installments = 24) {
  statement_pages::ConceptTable concepts{{{"C01", "Cuota ordinaria de libranza"}}};
  statement_pages::setFixtureLoan();
  lnstm::Statement statement;
  std::vector<statement_pages::Row> rows;
  double balance = 1500000;
  for (int i = 0; i < installments; ++i) {
    const std::int64_t interest = static_cast<std::int64_t>(balance * 0.0125 + 0.5);
    balance -= 1500000.0 / installments;
    rows.push_back({1 + i / 2 % 12, i % 2 == 0 ? 15 : 28, i % 6 == 0 ? "C01" : "", 1500000 / installments, interest, 450, balance, "",
                    i < 4 ? "!" : ""});
  }
  statement_pages::addRows(statement, rows);
  std::vector<std::string> paths;
  for (const rt::wmf::Page& page : statement_pages::printPages(statement)) {
    paths.push_back(dir.filePath(QStringLiteral("p%1.wmf").arg(paths.size() + 1)).toStdString());
    rt::wmf::writeFile(page, paths.back());
  }
  return paths;
}

TEST(Screenshots, PreviewAndProgressWindowOnAnXDisplay) {
  lnstm::test::ScreenshotDisplay display("screenshots");
  ASSERT_EQ(display.failure(), "");
  rt::setInteractive(true);

  std::uint8_t pct = 0;
  lnstm::ProgressWindow progress(pct);
  progress.open();
  progress.setTitle("Generando Reporte");
  pct = 42;
  progress.redraw();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(progress.widget()));
  expectDrawnPng(progress.widget()->grab(), screenshotPath("progress.png"));

  QTemporaryDir dir;
  rt::PreviewDialog preview(rt::wmf::inFiles(statementPages(dir)), {});
  preview.resize(900, 1000);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  QTest::qWait(50);  // the thumbnails are drawn just after the window
  expectDrawnPng(preview.grab(), screenshotPath("preview.png"));

  // A longer statement at its third page: the thumbnails beside it, the
  // third one marked.
  QTemporaryDir longDir;
  rt::PreviewDialog browsed(rt::wmf::inFiles(statementPages(longDir, 160)), {});
  browsed.resize(1000, 960);
  browsed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&browsed));
  ASSERT_GE(browsed.pageView()->pageCount(), 4);
  browsed.pageView()->showPage(3);
  QTest::qWait(50);
  EXPECT_EQ(browsed.thumbnails()->markedPage(), 3);
  expectDrawnPng(browsed.grab(), screenshotPath("preview-thumbnails.png"));
  EXPECT_GE(browsed.thumbnails()->model().drawn(), 4);

  rt::setInteractive(false);
}

}  // namespace

// Its own main: the test makes its QApplication on the X display it starts.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
