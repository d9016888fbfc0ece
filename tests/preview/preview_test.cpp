// The print preview: the pages it opens on, browsing by keys and buttons,
// zoom, the answer it gives, and pages it cannot read.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/preview/page_image_cache.h"
#include "runtime/preview/preview_dialog.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/print_preview.h"
#include "runtime/report/page_queue.h"
#include "runtime/windows/windows.h"
#include "runtime/wmf/metafile.h"
#include "tests/support/modal.h"

namespace {

using lnstm::test::whenModalShown;

using rt::PreviewDialog;
using rt::PreviewPageView;

// A statement of `count` letter pages, each saying its number.
struct PageSet {
  explicit PageSet(int count) {
    for (int n = 1; n <= count; ++n) {
      rt::wmf::Page page;
      page.texts.push_back({1000, 1000, "P\xE1gina " + std::to_string(n), {}, rt::wmf::HAlign::Left});
      page.lines.push_back({354, 1604, 8135, 1604, 10, 0});
      const std::string path = dir.filePath(QStringLiteral("page%1.wmf").arg(n)).toStdString();
      rt::wmf::writeFile(page, path);
      paths.push_back(path);
    }
  }
  rt::PageQueue queue() const {
    rt::PageQueue q;
    for (const auto& p : paths) q.append(p);
    return q;
  }
  QTemporaryDir dir;
  std::vector<std::string> paths;
};

struct Preview : ::testing::Test {
  void SetUp() override { rt::setInteractive(true); }
  void TearDown() override { rt::setInteractive(false); }
};

TEST_F(Preview, OpensOnPageOneAndBrowsesByKeys) {
  PageSet pages(12);
  PreviewDialog dialog(pages.paths, {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.pageView()->currentPage(), 1);
  EXPECT_EQ(dialog.pageLine(), QStringLiteral("Página 1 de 12"));

  struct Step { int key; int page; };
  const Step steps[] = {
      {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2},
      {Qt::Key_End, 12},     {Qt::Key_PageDown, 12},  // no page after the last
      {Qt::Key_Home, 1},     {Qt::Key_PageUp, 1},     // nor before the first
  };
  for (const auto& s : steps) {
    QTest::keyClick(&dialog, static_cast<Qt::Key>(s.key));
    EXPECT_EQ(dialog.pageView()->currentPage(), s.page) << "key " << s.key;
  }
  QTest::keyClick(&dialog, Qt::Key_End);
  EXPECT_EQ(dialog.pageLine(), QStringLiteral("Página 12 de 12"));
}

TEST_F(Preview, BrowsesByButtons) {
  PageSet pages(5);
  PreviewDialog dialog(pages.paths, {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* bar = dialog.findChild<QToolBar*>(QStringLiteral("toolBar"));
  ASSERT_NE(bar, nullptr);
  auto click = [&](const char* name) {
    QWidget* button = bar->widgetForAction(dialog.action(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  };
  struct Step { const char* action; int page; };
  const Step steps[] = {{"nextPage", 2}, {"nextPage", 3}, {"lastPage", 5},
                        {"previousPage", 4}, {"firstPage", 1}};
  for (const auto& s : steps) {
    click(s.action);
    EXPECT_EQ(dialog.pageView()->currentPage(), s.page) << s.action;
  }
  EXPECT_EQ(dialog.pageLine(), QStringLiteral("Página 1 de 5"));
}

TEST_F(Preview, Zooms) {
  PageSet pages(2);
  PreviewDialog dialog(pages.paths, {});
  dialog.resize(900, 700);  // wider than a letter page fitted whole
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  PreviewPageView* view = dialog.pageView();
  EXPECT_EQ(view->zoomMode(), PreviewPageView::ZoomMode::FitPage);
  const double whole = view->zoomPercent();

  QTest::keyClick(&dialog, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(view->zoomMode(), PreviewPageView::ZoomMode::Fixed);
  EXPECT_NEAR(view->zoomPercent(), whole * 1.25, 0.01);
  QTest::keyClick(&dialog, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(&dialog, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_NEAR(view->zoomPercent(), whole / 1.25, 0.01);

  dialog.action("fitWidth")->trigger();
  EXPECT_GT(view->zoomPercent(), whole);
  dialog.action("fitPage")->trigger();
  EXPECT_NEAR(view->zoomPercent(), whole, 0.01);

  for (int i = 0; i < 40; ++i) QTest::keyClick(&dialog, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_LE(view->zoomPercent(), 800.0);
  EXPECT_FALSE(dialog.grab().isNull());  // paints at the largest zoom
}

TEST_F(Preview, AnswersPrintOrLeaveAsClickedOrKeyed) {
  PageSet pages(3);
  struct Case { const char* how; std::function<void(PreviewDialog*)> act; std::uint8_t answer; };
  auto clickAction = [](const char* name) {
    return [name](PreviewDialog* d) {
      auto* bar = d->findChild<QToolBar*>(QStringLiteral("toolBar"));
      QTest::mouseClick(bar->widgetForAction(d->action(name)), Qt::LeftButton);
    };
  };
  const Case cases[] = {
      {"Imprimir clicked", clickAction("print"), 1},
      {"Ctrl+P", [](PreviewDialog* d) { QTest::keyClick(d, Qt::Key_P, Qt::ControlModifier); }, 1},
      {"Salir clicked", clickAction("exit"), 0},
      {"Esc", [](PreviewDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 0},
      {"window closed", [](PreviewDialog* d) { d->close(); }, 0},
  };
  for (const auto& c : cases) {
    rt::PrintPreviewClass preview;
    preview.init(pages.queue());
    preview.setOption(rt::PrintPreviewClass::Option::ShowPageCount, true);
    int openedOn = 0;
    whenModalShown([&](QWidget* w) {
      auto* d = qobject_cast<PreviewDialog*>(w);
      ASSERT_NE(d, nullptr);
      openedOn = d->pageView()->currentPage();
      c.act(d);
    });
    EXPECT_EQ(preview.display(0, 1, 1, 1), c.answer) << c.how;
    EXPECT_EQ(openedOn, 1) << c.how;
    preview.close();
  }
}

TEST_F(Preview, DisplayOptionsAndFirstPage) {
  PageSet pages(4);
  rt::PrintPreviewClass preview;
  preview.init(pages.queue());
  preview.setOption(rt::PrintPreviewClass::Option::Maximize, true);
  QString line;
  bool maximized = false;
  whenModalShown([&](QWidget* w) {
    auto* d = qobject_cast<PreviewDialog*>(w);
    ASSERT_NE(d, nullptr);
    line = d->pageLine();
    maximized = d->windowState().testFlag(Qt::WindowMaximized);
    d->reject();
  });
  EXPECT_EQ(preview.display(0, 99, 2, 2), 0);  // a first page past the end opens on the last
  EXPECT_EQ(line, QStringLiteral("Página 4"));  // without the page count
  EXPECT_TRUE(maximized);
}

TEST_F(Preview, APageThatCannotBeReadShowsWhyInItsPlace) {
  PageSet pages(3);
  std::ofstream(pages.paths[1], std::ios::trunc | std::ios::binary) << "not a metafile";
  pages.paths.push_back(pages.dir.filePath("missing.wmf").toStdString());
  PreviewDialog dialog(pages.paths, {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.pageView()->currentPageError().isEmpty());
  for (int page : {2, 4}) {
    dialog.pageView()->showPage(page);
    EXPECT_FALSE(dialog.grab().isNull());
    EXPECT_TRUE(dialog.pageView()->currentPageError().contains(QString::number(page)))
        << dialog.pageView()->currentPageError().toStdString();
  }
  QTest::keyClick(&dialog, Qt::Key_Home);
  EXPECT_TRUE(dialog.pageView()->currentPageError().isEmpty());
}

// A long statement reads only the pages shown and keeps only a few (the
// thumbnails, which read pages of their own, are left out here).
TEST_F(Preview, ReadsOnlyThePagesShownAndKeepsAFew) {
  PageSet pages(60);
  PreviewDialog::Options withoutThumbnails;
  withoutThumbnails.thumbnails = false;
  PreviewDialog dialog(pages.paths, withoutThumbnails);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  (void)dialog.grab();
  const rt::PageImageCache& cache = dialog.pageView()->cache();
  EXPECT_EQ(cache.reads(), 1u);
  for (int i = 0; i < 10; ++i) QTest::keyClick(&dialog, Qt::Key_PageDown);
  QTest::keyClick(&dialog, Qt::Key_End);
  (void)dialog.grab();
  EXPECT_EQ(cache.reads(), 12u);
  EXPECT_LE(cache.held(), rt::PageImageCache::kDefaultCapacity);
  QTest::keyClick(&dialog, Qt::Key_PageUp);
  QTest::keyClick(&dialog, Qt::Key_PageDown);  // page 60 again: still held
  EXPECT_EQ(cache.reads(), 13u);
}

TEST_F(Preview, NoPagesIsShownNotACrash) {
  PreviewDialog dialog({}, {});
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::keyClick(&dialog, Qt::Key_PageDown);
  EXPECT_EQ(dialog.pageView()->currentPage(), 0);
  EXPECT_FALSE(dialog.grab().isNull());
}

TEST(BatchPreview, AnswersFromTheSettingAndWritesNothing) {
  rt::setInteractive(false);
  PageSet pages(2);
  rt::PrintPreviewClass preview;
  preview.init(pages.queue());
  for (bool print : {true, false}) {
    rt::setPreviewAnswer(print);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(preview.display(), print ? 1 : 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  rt::setPreviewAnswer(false);
}

}  // namespace
