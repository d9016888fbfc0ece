// The print preview: the pages it opens on, browsing by keys, buttons, the
// wheel, the page box and the thumbnails, zoom (keys, the zoom box, Ctrl
// and the wheel), the window's title, the answer it gives, and pages it
// cannot read.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/preview/page_image_cache.h"
#include "runtime/preview/preview_dialog.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/print_preview.h"
#include "runtime/preview/thumbnail_panel.h"
#include "runtime/report/page_queue.h"
#include "runtime/windows/windows.h"
#include "runtime/text/codepage.h"
#include "runtime/wmf/metafile.h"
#include "payroll/records/records.h"
#include "statement/procedure/statement.h"
#include "tests/support/modal.h"

namespace {

using lnstm::test::whenModalShown;

using rt::PreviewDialog;
using rt::PreviewPageView;

// A statement of `count` letter pages, each saying its number above forty
// lines of amounts.
struct PageSet {
  explicit PageSet(int count) {
    for (int n = 1; n <= count; ++n) {
      rt::wmf::Page page;
      page.texts.push_back({1000, 1000, "P\xE1gina " + std::to_string(n), {}, rt::wmf::HAlign::Left});
      page.lines.push_back({354, 1604, 8135, 1604, 10, 0});
      for (int line = 0; line < 40; ++line)
        page.texts.push_back(
            {4000, 1800 + 177 * line, std::to_string(1000 * n + line), {}, rt::wmf::HAlign::Right});
      const std::string path = dir.filePath(QStringLiteral("page%1.wmf").arg(n)).toStdString();
      rt::wmf::writeFile(page, path);
      paths.push_back(path);
    }
  }
  // The same pages held in memory, as a report run keeps them.
  std::vector<rt::wmf::StoredPage> held() const {
    std::vector<rt::wmf::StoredPage> pages;
    for (const auto& path : paths) pages.push_back(rt::wmf::StoredPage::held(rt::wmf::encode(rt::wmf::readFile(path))));
    return pages;
  }
  rt::PageQueue queue() const {
    rt::PageQueue q;
    for (const auto& p : paths) q.append(p);
    return q;
  }
  QTemporaryDir dir;
  std::vector<std::string> paths;
};

// The preview's widgets are drawn in the application's font, and a wheel
// notch moves by lines of it: the tests set a font of their own, the
// report's family (which scripts/install-deps installs) at a fixed pixel
// size, so that what a notch moves is the same on every machine rather than
// whatever the system's sans-serif happens to be.
QFont testFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  return font;
}

struct Preview : ::testing::Test {
  void SetUp() override {
    QApplication::setFont(testFont());
    rt::setInteractive(true);
  }
  void TearDown() override {
    rt::setInteractive(false);
    QApplication::setFont(systemFont_);
  }
  const QFont systemFont_ = QApplication::font();
};

TEST_F(Preview, OpensOnPageOneAndBrowsesByKeys) {
  PageSet pages(12);
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), {});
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
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), {});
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
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), {});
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
      // Shortcuts answer in the active window only, which the window
      // becomes a moment after it is shown.
      EXPECT_TRUE(QTest::qWaitForWindowActive(d)) << c.how;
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
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), {});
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
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), withoutThumbnails);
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

// --- scrolling, zooming and going to pages as in a document viewer -------

// A wheel notch as the window system delivers it, at a point of the view.
void wheel(PreviewPageView* view, QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &event);
}

// How much of the view's height page n fills.
double shownHeight(const PreviewPageView* view, int n) {
  const QRectF rect = view->pageRect(n);
  return std::max(0.0, std::min<double>(rect.bottom(), view->viewport()->height()) - std::max(rect.top(), 0.0));
}

// A dialog shown at a fixed size, so that zooms and positions are known.
struct Shown {
  Shown(const std::vector<std::string>& paths, QSize size = {760, 640}) : Shown(rt::wmf::inFiles(paths), size) {}
  Shown(std::vector<rt::wmf::StoredPage> pages, QSize size) : dialog(std::move(pages), {}) {
    dialog.resize(size);
    dialog.show();
    // Shown and active: the keys go to the active window's shortcuts.
    ready = QTest::qWaitForWindowExposed(&dialog) && QTest::qWaitForWindowActive(&dialog);
  }
  PreviewPageView* view() const { return dialog.pageView(); }
  QPointF middle() const { return QRectF(view()->viewport()->rect()).center(); }
  PreviewDialog dialog;
  bool ready = false;
};

TEST_F(Preview, TheWheelScrollsByLinesOfTextAndThroughThePages) {
  PageSet pages(5);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  const double textLine = QFontMetricsF(view->font()).lineSpacing();
  struct Case { const char* zoom; std::function<void()> set; };
  const Case cases[] = {
      {"whole page", [&] { view->fitPage(); }},
      {"page width", [&] { view->fitWidth(); }},
      {"100 %", [&] { view->setZoomPercent(100); }},
      {"300 %", [&] { view->setZoomPercent(300); }},
  };
  for (const auto& c : cases) {
    c.set();
    view->showPage(2);
    const double pageLine = view->zoomPercent() / 100 * view->logicalDpiY() / 6;  // six lines an inch
    const double top = view->pageRect(2).top();
    wheel(view, shown.middle(), -120);  // one notch away from the user: down the page
    const double down = top - view->pageRect(2).top();
    EXPECT_GE(down, textLine * QApplication::wheelScrollLines()) << c.zoom;
    EXPECT_GE(down, pageLine) << c.zoom;
    wheel(view, shown.middle(), 120);
    EXPECT_NEAR(view->pageRect(2).top(), top, 0.5) << c.zoom;
  }

  // Down from the first page until the second fills most of the view: the
  // page box and the thumbnails follow.
  view->fitWidth();
  view->firstPage();
  int notches = 0;
  while (view->currentPage() == 1 && notches < 500) {
    wheel(view, shown.middle(), -120);
    ++notches;
  }
  EXPECT_EQ(view->currentPage(), 2);
  EXPECT_GT(notches, 3);  // a page is many notches long at its width
  EXPECT_EQ(shown.dialog.pageBox()->text(), QStringLiteral("2"));
  EXPECT_EQ(shown.dialog.thumbnails()->markedPage(), 2);
  // The page is where the view is: the second page shows more of the view
  // than the first (the pages lie a margin apart, so this happens a few
  // pixels past the view's middle).
  EXPECT_GT(shownHeight(view, 2), shownHeight(view, 1));
}

TEST_F(Preview, CtrlAndTheWheelZoomAboutThePointer) {
  PageSet pages(5);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  struct Case { double from; int notches; double x, y; };
  const Case cases[] = {
      {150, 1, 0.3, 0.6}, {150, -1, 0.7, 0.2}, {100, 2, 0.5, 0.9}, {300, -2, 0.1, 0.1},
  };
  for (const auto& c : cases) {
    view->setZoomPercent(c.from);
    view->showPage(3);
    wheel(view, shown.middle(), -360);  // into the page, away from its edges
    QScrollBar* across = view->horizontalScrollBar();
    across->setValue(across->maximum() / 2);
    const QPointF at(view->viewport()->width() * c.x, view->viewport()->height() * c.y);
    const PreviewPageView::PagePoint before = view->pagePointAt(at);
    ASSERT_NE(before.page, 0);
    wheel(view, at, 120 * c.notches, Qt::ControlModifier);
    const double expected = c.from * std::pow(1.25, c.notches);
    EXPECT_NEAR(view->zoomPercent(), expected, 0.01) << c.from << " " << c.notches;
    EXPECT_EQ(view->zoomMode(), PreviewPageView::ZoomMode::Fixed);
    const PreviewPageView::PagePoint after = view->pagePointAt(at);
    EXPECT_EQ(after.page, before.page) << c.from << " " << c.notches;
    // Within a pixel of the new zoom: the point under the pointer stayed.
    const double pixel = 100.0 / (expected * view->logicalDpiX());
    EXPECT_NEAR(after.inches.x(), before.inches.x(), pixel) << c.from << " " << c.notches;
    EXPECT_NEAR(after.inches.y(), before.inches.y(), pixel) << c.from << " " << c.notches;
    EXPECT_EQ(shown.dialog.zoomBox()->currentText(), QStringLiteral("%1 %").arg(std::lround(expected)));
  }
}

// Typed into the box as a person would: click, select, type, Enter.
void typeInto(QLineEdit* box, const QString& text) {
  QTest::mouseClick(box, Qt::LeftButton);
  box->selectAll();
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

TEST_F(Preview, ThePageBoxGoesToTheTypedPage) {
  PageSet pages(200);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  EXPECT_EQ(shown.dialog.pageLine(), QStringLiteral("Página 1 de 200"));
  struct Case { const char* typed; int page; const char* shown; };
  const Case cases[] = {
      {"37", 37, "37"},
      {"4a2", 42, "42"},    // only digits go in
      {"999", 200, "200"},  // past the end: the last page
      {"0", 1, "1"},
      {"", 1, "1"},         // nothing typed: where it was
  };
  for (const auto& c : cases) {
    typeInto(shown.dialog.pageBox(), QString::fromLatin1(c.typed));
    EXPECT_EQ(view->currentPage(), c.page) << c.typed;
    EXPECT_EQ(shown.dialog.pageBox()->text(), QString::fromLatin1(c.shown)) << c.typed;
    EXPECT_NEAR(view->pageRect(c.page).top(), 12, 1) << c.typed;  // at the top of the view
    EXPECT_TRUE(view->hasFocus()) << c.typed;  // the keys browse again
    EXPECT_EQ(shown.dialog.thumbnails()->markedPage(), c.page) << c.typed;
  }
  typeInto(shown.dialog.pageBox(), QStringLiteral("37"));
  EXPECT_EQ(shown.dialog.pageLine(), QStringLiteral("Página 37 de 200"));

  // Left, Right, Home, End, Space and Backspace edit the box while it has the
  // focus; they turn no page.
  QTest::mouseClick(shown.dialog.pageBox(), Qt::LeftButton);
  const Qt::Key editing[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                             Qt::Key_End,  Qt::Key_Backspace, Qt::Key_Space};
  for (Qt::Key key : editing) QTest::keyClick(shown.dialog.pageBox(), key);
  EXPECT_EQ(view->currentPage(), 37);
  // A box left without Enter shows the current page again.
  shown.view()->setFocus();
  EXPECT_EQ(shown.dialog.pageBox()->text(), QStringLiteral("37"));
}

TEST_F(Preview, TheZoomBoxShowsThePercentAndTakesOneTyped) {
  PageSet pages(3);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  QComboBox* box = shown.dialog.zoomBox();
  auto shows = [&] { return QStringLiteral("%1 %").arg(std::lround(view->zoomPercent())); };
  EXPECT_EQ(box->currentText(), shows());

  struct Case { const char* typed; double percent; };
  const Case cases[] = {{"150", 150}, {"87,5", 87.5}, {"200 %", 200},
                        {"64.5%", 64.5}, {"5", 10},     {"9999", 800}};  // within 10 % to 800 %
  for (const auto& c : cases) {
    typeInto(box->lineEdit(), QString::fromLatin1(c.typed));
    EXPECT_NEAR(view->zoomPercent(), c.percent, 0.01) << c.typed;
    EXPECT_EQ(box->currentText(), shows()) << c.typed;
    EXPECT_TRUE(view->hasFocus()) << c.typed;
  }
  typeInto(box->lineEdit(), QStringLiteral("abc"));  // refused as typed
  EXPECT_NEAR(view->zoomPercent(), 800, 0.01);
  EXPECT_EQ(box->currentText(), QStringLiteral("800 %"));
  EXPECT_EQ(box->count(), 12);  // the two fitted zooms and ten in per cent: nothing typed was added

  // Zooms made otherwise show in the box, the fitted ones too.
  shown.dialog.action("fitWidth")->trigger();
  EXPECT_EQ(box->currentText(), shows());
  QTest::keyClick(&shown.dialog, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(box->currentText(), shows());
  shown.dialog.resize(900, 700);  // a fitted zoom follows the window
  shown.dialog.action("fitPage")->trigger();
  const QString before = box->currentText();
  shown.dialog.resize(700, 500);
  QTest::qWait(50);
  EXPECT_EQ(box->currentText(), shows());
  EXPECT_NE(box->currentText(), before);
}

TEST_F(Preview, KeysTurnPagesZoomAndShowTheThumbnails) {
  PageSet pages(9);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewDialog& dialog = shown.dialog;
  PreviewPageView* view = shown.view();
  view->showPage(5);
  struct PageKey { Qt::Key key; int page; };
  const PageKey pageKeys[] = {
      {Qt::Key_Right, 6}, {Qt::Key_Space, 7}, {Qt::Key_Left, 6}, {Qt::Key_Backspace, 5},
      {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 5}, {Qt::Key_End, 9}, {Qt::Key_Space, 9}, {Qt::Key_Home, 1},
      {Qt::Key_Left, 1},
  };
  for (const auto& k : pageKeys) {
    QTest::keyClick(&dialog, k.key);
    EXPECT_EQ(view->currentPage(), k.page) << QKeySequence(k.key).toString().toStdString();
    EXPECT_EQ(dialog.thumbnails()->markedPage(), k.page);
  }

  using Mode = PreviewPageView::ZoomMode;
  QTest::keyClick(&dialog, Qt::Key_W);
  EXPECT_EQ(view->zoomMode(), Mode::FitWidth);
  QTest::keyClick(&dialog, Qt::Key_F);
  EXPECT_EQ(view->zoomMode(), Mode::FitPage);
  QTest::keyClick(&dialog, Qt::Key_0, Qt::ControlModifier);
  EXPECT_NEAR(view->zoomPercent(), 100, 0.01);
  QTest::keyClick(&dialog, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_NEAR(view->zoomPercent(), 125, 0.01);

  EXPECT_TRUE(dialog.thumbnails()->isVisible());
  QTest::keyClick(&dialog, Qt::Key_F9);
  EXPECT_FALSE(dialog.thumbnails()->isVisible());
  QTest::keyClick(&dialog, Qt::Key_F9);
  EXPECT_TRUE(dialog.thumbnails()->isVisible());

  QTest::keyClick(&dialog, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(dialog.pageBox()->hasFocus());

  // The tool tips name what the buttons do, in Spanish, with their keys.
  EXPECT_EQ(dialog.action("fitWidth")->toolTip(), QStringLiteral("Ajustar al ancho (W)"));
  EXPECT_EQ(dialog.action("fitPage")->toolTip(), QStringLiteral("Ajustar a la página (F)"));
  EXPECT_EQ(dialog.action("fitWidth")->text(), QStringLiteral("Ancho"));
  EXPECT_EQ(dialog.action("fitPage")->text(), QStringLiteral("Completa"));
}

// Painted, then the thumbnails in view drawn (just after the paint that
// found them missing), then painted again with them.
void paintWithThumbnails(QWidget* window) {
  (void)window->grab();
  QCoreApplication::processEvents();
  (void)window->grab();
}

// Thumbnails of a long statement: drawn only as they come into view, off
// the pages already read; a click goes to the page; the current one marked.
TEST_F(Preview, ThumbnailsOfALongStatementAreDrawnAsTheyComeIntoView) {
  PageSet pages(200);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  rt::ThumbnailPanel* panel = shown.dialog.thumbnails();
  paintWithThumbnails(&shown.dialog);
  const auto [first, last] = panel->pagesInView();
  EXPECT_EQ(first, 1);
  const int inView = last - first + 1;
  EXPECT_GT(inView, 1);
  EXPECT_LT(inView, 10);
  EXPECT_EQ(panel->model().drawn(), inView);
  for (int page = first; page <= last; ++page) EXPECT_TRUE(panel->model().hasPicture(page)) << page;
  EXPECT_FALSE(panel->model().hasPicture(last + 1));
  EXPECT_EQ(view->cache().reads(), static_cast<std::size_t>(inView));  // page 1 is read once for both
  EXPECT_EQ(panel->markedPage(), 1);

  // A click on a thumbnail in view goes to its page.
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->thumbnailRect(3).center());
  EXPECT_EQ(view->currentPage(), 3);
  EXPECT_EQ(shown.dialog.pageBox()->text(), QStringLiteral("3"));
  EXPECT_EQ(panel->markedPage(), 3);

  // Far down the panel: those thumbnails are drawn, the ones passed over not.
  panel->verticalScrollBar()->setValue(panel->thumbnailRect(150).top() + panel->verticalScrollBar()->value());
  paintWithThumbnails(&shown.dialog);
  const QRect far = panel->thumbnailRect(152);
  ASSERT_TRUE(panel->viewport()->rect().contains(far.center()));
  EXPECT_TRUE(panel->model().hasPicture(152));
  EXPECT_FALSE(panel->model().hasPicture(100));
  EXPECT_LE(panel->model().drawn(), 2 * inView + 1);
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, far.center());
  EXPECT_EQ(view->currentPage(), 152);
  EXPECT_NEAR(view->pageRect(152).top(), 12, 1);
  EXPECT_EQ(shown.dialog.pageLine(), QStringLiteral("Página 152 de 200"));

  // The marked thumbnail is drawn otherwise than its neighbours.
  const QImage picture = panel->viewport()->grab().toImage();
  const QPoint corner(3, 3);
  EXPECT_NE(picture.pixel(panel->thumbnailRect(152).topLeft() + corner),
            picture.pixel(panel->thumbnailRect(151).topLeft() + corner));

  // Clicked again after scrolling away, it brings its page back to the top.
  wheel(view, QRectF(view->viewport()->rect()).center(), -240);
  EXPECT_GT(std::abs(view->pageRect(152).top() - 12), 1);
  QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->thumbnailRect(152).center());
  EXPECT_NEAR(view->pageRect(152).top(), 12, 1);

  // The mark follows the view, and the panel scrolls to show it.
  QTest::keyClick(&shown.dialog, Qt::Key_End);
  EXPECT_EQ(panel->markedPage(), 200);
  EXPECT_TRUE(panel->viewport()->rect().intersects(panel->thumbnailRect(200)));
  paintWithThumbnails(&shown.dialog);
  EXPECT_TRUE(panel->model().hasPicture(200));
  EXPECT_LE(panel->model().drawn(), 3 * inView + 1);
}

// Scrolled past before they were drawn, thumbnails are never drawn.
TEST_F(Preview, ThumbnailsScrolledPastAreNotDrawn) {
  PageSet pages(200);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  rt::ThumbnailPanel* panel = shown.dialog.thumbnails();
  paintWithThumbnails(&shown.dialog);
  const int atOpening = panel->model().drawn();
  for (int page = 10; page <= 190; page += 10) {
    panel->scrollTo(panel->model().index(page - 1), QAbstractItemView::PositionAtTop);
    (void)shown.dialog.grab();  // painted, with no time to draw before the next move
  }
  QCoreApplication::processEvents();
  (void)shown.dialog.grab();
  const auto [first, last] = panel->pagesInView();
  EXPECT_EQ(first, 190);
  EXPECT_EQ(panel->model().drawn(), atOpening + (last - first + 1));
  EXPECT_FALSE(panel->model().hasPicture(100));
}

// Pages held in memory show as the same pages in files.
TEST_F(Preview, PagesHeldInMemoryShowAsPagesInFiles) {
  PageSet pages(3);
  Shown fromFiles(pages.paths);
  Shown fromMemory(pages.held(), {760, 640});
  ASSERT_TRUE(fromFiles.ready && fromMemory.ready);
  for (int page : {1, 3}) {
    fromFiles.view()->showPage(page);
    fromMemory.view()->showPage(page);
    EXPECT_TRUE(fromMemory.view()->currentPageError().isEmpty()) << fromMemory.view()->currentPageError().toStdString();
    EXPECT_EQ(fromMemory.view()->viewport()->grab().toImage(), fromFiles.view()->viewport()->grab().toImage()) << page;
  }
}

// A page of another size than the first (a landscape page among portrait
// ones) takes its own room once it is read, and what the user looks at
// stays where it is.
TEST_F(Preview, APageOfAnotherSizeTakesItsOwnRoom) {
  PageSet pages(6);
  rt::wmf::Page wide;
  wide.width = 11000;
  wide.height = 8500;
  wide.texts.push_back({1000, 1000, "Apaisada", {}, rt::wmf::HAlign::Left});
  rt::wmf::writeFile(wide, pages.paths[3]);
  Shown shown(pages.paths);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  view->setZoomPercent(50);
  view->showPage(3);
  EXPECT_NEAR(view->pageRect(4).width() / view->pageRect(4).height(), 8.5 / 11, 0.01);  // not read yet
  const QPointF onPageThree(view->pageRect(3).center().x(), view->pageRect(3).top() + 40);
  const PreviewPageView::PagePoint before = view->pagePointAt(onPageThree);
  (void)shown.dialog.grab();  // page 4 comes into view below page 3
  EXPECT_NEAR(view->pageRect(4).width() / view->pageRect(4).height(), 11 / 8.5, 0.01);
  const PreviewPageView::PagePoint after = view->pagePointAt(onPageThree);
  EXPECT_EQ(after.page, 3);
  EXPECT_NEAR(after.inches.y(), before.inches.y(), 0.02);
  EXPECT_NEAR(view->pageRect(5).top() - view->pageRect(4).bottom(), 12, 1);
  view->showPage(4);
  EXPECT_NEAR(view->pageRect(4).top(), 12, 1);
  EXPECT_EQ(view->currentPage(), 4);
}

// At a small zoom many pages are in view at once: each is read once, not
// again at every repaint.
TEST_F(Preview, AtASmallZoomEveryPageInViewIsReadOnce) {
  PageSet pages(30);
  PreviewDialog::Options options;
  options.thumbnails = false;
  PreviewDialog dialog(rt::wmf::inFiles(pages.paths), options);
  dialog.resize(700, 900);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  PreviewPageView* view = dialog.pageView();
  view->setZoomPercent(10);
  (void)dialog.grab();
  const std::size_t reads = view->cache().reads();
  EXPECT_GE(reads, 6u);  // the column shows several pages
  EXPECT_LE(reads, 30u);
  (void)dialog.grab();
  (void)dialog.grab();
  EXPECT_EQ(view->cache().reads(), reads);
}

TEST_F(Preview, TheWindowIsTitledAsTheCallerSays) {
  PageSet pages(2);
  struct Case { std::string title; QString shown; };
  const Case cases[] = {
      {"", QStringLiteral("Vista previa")},
      {"Estado del préstamo L-1 - E1 Muñoz", QStringLiteral("Estado del préstamo L-1 - E1 Muñoz")},
  };
  for (const auto& c : cases) {
    rt::PrintPreviewClass preview;
    preview.init(pages.queue());
    preview.setTitle(c.title);
    QString title;
    whenModalShown([&](QWidget* w) {
      title = w->windowTitle();
      qobject_cast<PreviewDialog*>(w)->reject();
    });
    EXPECT_EQ(preview.display(), 0);
    EXPECT_EQ(title, c.shown);
  }
}

// The statement's preview names its loan and employee as its print job
// does; the buffers hold Windows-1252, the title is the same text.
TEST_F(Preview, TheStatementsPreviewNamesTheLoanAndTheEmployee) {
  PageSet pages(2);
  lnstm::Statement statement;
  for (const auto& path : pages.paths) statement.output().pages().append(path);
  payroll::clearRecord(payroll::MSP);
  payroll::clearRecord(payroll::EMP);
  payroll::MSP.EMPLEADO = "1001";
  payroll::MSP.N_PRESTAMO = "P-2021-001";
  payroll::EMP.CODE = "1001";
  payroll::EMP.SURNAMES = rt::fromUtf8("PÉREZ GÓMEZ");
  payroll::EMP.NAMES = rt::fromUtf8("JUAN ÑUSTE");
  QString title;
  whenModalShown([&](QWidget* w) {
    title = w->windowTitle();
    qobject_cast<PreviewDialog*>(w)->reject();
  });
  statement.output().ShowPreview();
  EXPECT_EQ(title, QStringLiteral("Estado del préstamo P-2021-001 - 1001 PÉREZ GÓMEZ, JUAN ÑUSTE"));
  EXPECT_EQ(statement.output().locals().PRINT_REQUESTED, 0);
  payroll::clearRecord(payroll::MSP);
  payroll::clearRecord(payroll::EMP);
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
