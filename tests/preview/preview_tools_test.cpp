// The preview's tools beyond browsing: Esc that leaves only from the pages,
// finding a text across the pages, selecting and copying text, panning by
// a drag, the fitted zooms in the zoom box, the answers first in the bar,
// full screen, and the zoom and thumbnails remembered for the next preview.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

#include "runtime/preview/find_bar.h"
#include "runtime/preview/page_text.h"
#include "runtime/preview/preview_dialog.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/thumbnail_panel.h"
#include "runtime/windows/windows.h"
#include "runtime/wmf/metafile.h"
#include "runtime/wmf/stored_page.h"

namespace {

using rt::PageText;
using rt::PreviewDialog;
using rt::PreviewPageView;
using rt::wmf::HAlign;

// `count` letter pages: a heading with the page's number ("Página 3"), a
// name on pages 2 and 4, and twenty lines of amounts.
std::vector<rt::wmf::StoredPage> pagesOf(int count) {
  // Pages count from 1, as the view's currentPage() does, so page n carries "Página n" and, for
  // example, page 3 has amounts 3000 to 3019.
  std::vector<rt::wmf::StoredPage> pages;
  for (int n = 1; n <= count; ++n) {
    rt::wmf::Page page;
    // The accented letters are single Latin-1 bytes, not UTF-8. Where the next letter would be a
    // hex digit, as the A after \xD1, the literal is split, or the escape would swallow it.
    page.texts.push_back({1000, 1000, "P\xE1gina " + std::to_string(n), {}, HAlign::Left});
    if (n == 2 || n == 4) page.texts.push_back({1000, 1300, "MU\xD1OZ PE\xD1" "A JOS\xC9", {}, HAlign::Left});
    // The amounts start at y 2000 and the last stands at 2000 + 177 * 19 = 5363, well below the
    // heading, so a small area around the heading can be selected without them.
    for (int line = 0; line < 20; ++line)
      page.texts.push_back({6000, 2000 + 177 * line, std::to_string(1000 * n + line), {}, HAlign::Right});
    pages.push_back(rt::wmf::StoredPage::held(rt::wmf::encode(page)));
  }
  return pages;
}

// Builds a preview on sample pages, shows it and waits until it is exposed and active, since focus
// and shortcuts need an active window. A constructor can't stop a test, so the outcome is left in
// ready, and each test asserts it before it sends any key or click.
struct Shown {
  explicit Shown(int pages, QSize size = {760, 640}) : dialog(pagesOf(pages), {}) {
    dialog.resize(size);
    dialog.show();
    ready = QTest::qWaitForWindowExposed(&dialog) && QTest::qWaitForWindowActive(&dialog);
  }
  PreviewPageView* view() const { return dialog.pageView(); }
  PreviewDialog dialog;
  bool ready = false;
};

// Interactive mode is a global switch, so it is turned on for each test here and off again
// afterwards. The PageText tests open no window and do without this fixture.
struct PreviewTools : ::testing::Test {
  void SetUp() override { rt::setInteractive(true); }
  void TearDown() override { rt::setInteractive(false); }
};

TEST(PageTextTest, FindsWithoutCaseOrAccentsAndMeasuresWithinTheRun) {
  rt::wmf::Page page;
  page.texts.push_back({1000, 1000, "P\xE1gina 12", {}, HAlign::Left});
  page.texts.push_back({6000, 2000, "1,234,567", {}, HAlign::Right});
  page.texts.push_back({4250, 3000, "Se\xF1or Pe\xF1" "a", {}, HAlign::Center});
  const PageText text(page);

  // run is the index in the order the texts were pushed, and from is the character offset within
  // that run: in "Página 12", "GINA 1" starts at 2, after P and á.
  struct Case { const char* wanted; int run; int from; };
  const Case cases[] = {{"pagina", 0, 0}, {"GINA 1", 0, 2}, {"234", 1, 2}, {"pena", 2, 6}, {"SEÑOR", 2, 0}};
  for (const auto& c : cases) {
    const auto found = text.find(QString::fromUtf8(c.wanted));
    // A fatal check, because found[0] is read right after it.
    ASSERT_EQ(found.size(), 1u) << c.wanted;
    EXPECT_EQ(found[0].run, c.run) << c.wanted;
    EXPECT_EQ(found[0].from, c.from) << c.wanted;
    // The mark lies inside the run's cell, and is narrower unless it is all of it.
    const QRectF cell = text.runs()[static_cast<std::size_t>(c.run)].box;
    EXPECT_TRUE(cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(found[0].box)) << c.wanted;
    EXPECT_GT(found[0].box.width(), 0) << c.wanted;
  }
  // The right-aligned run ends at its reference point; the centred one is about it.
  EXPECT_NEAR(text.runs()[1].box.right(), 6000, 0.5);
  EXPECT_NEAR(text.runs()[2].box.center().x(), 4250, 0.5);
  // A search text of blanks alone gives no matches.
  EXPECT_TRUE(text.find(QStringLiteral("  ")).empty());
  EXPECT_TRUE(text.find(QStringLiteral("nada")).empty());
  EXPECT_EQ(text.find(QStringLiteral("1")).size(), 2u);  // in "12" and in "1,234,567"
}

// The runs are pushed out of reading order, "segunda" before "primera", so the expected text can
// only come from their positions. Runs at the same height join with a space, and a lower one
// starts a new line.
TEST(PageTextTest, TheTextOfAnAreaComesInLinesLeftToRight) {
  rt::wmf::Page page;
  page.texts.push_back({4000, 2000, "segunda", {}, HAlign::Left});
  page.texts.push_back({1000, 2000, "primera", {}, HAlign::Left});
  page.texts.push_back({1000, 2300, "abajo", {}, HAlign::Left});
  page.texts.push_back({1000, 9000, "lejos", {}, HAlign::Left});
  const PageText text(page);
  // QRectF takes a width and a height, so this area spans x 900 to 5900 and y 1900 to 2500: the
  // rows at 2000 and 2300 are in, the one at 9000 is out.
  EXPECT_EQ(text.textIn(QRectF(900, 1900, 5000, 600)), QStringLiteral("primera segunda\nabajo"));
  EXPECT_EQ(text.allText(), QStringLiteral("primera segunda\nabajo\nlejos"));
  EXPECT_TRUE(text.textIn(QRectF(0, 5000, 100, 100)).isEmpty());
}

// Esc in a box or a list gives back the pages, never "Salir": the clerk
// typing a page number must not lose the statement.
TEST_F(PreviewTools, EscLeavesOnlyFromThePages) {
  Shown shown(5);
  ASSERT_TRUE(shown.ready);
  PreviewDialog& dialog = shown.dialog;

  QLineEdit* pageBox = dialog.pageBox();
  QTest::mouseClick(pageBox, Qt::LeftButton);
  // Selecting first makes the typed 4 replace the page number instead of being added to it.
  pageBox->selectAll();
  QTest::keyClicks(pageBox, QStringLiteral("4"));
  QTest::keyClick(pageBox, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(pageBox->text(), QStringLiteral("1"));  // the typing taken back
  EXPECT_EQ(shown.view()->currentPage(), 1);
  EXPECT_TRUE(shown.view()->hasFocus());

  QLineEdit* zoomEdit = dialog.zoomBox()->lineEdit();
  // The opening zoom text is kept for comparison, as the test doesn't fix what it is.
  const QString zoom = zoomEdit->text();
  QTest::mouseClick(zoomEdit, Qt::LeftButton);
  zoomEdit->selectAll();
  QTest::keyClicks(zoomEdit, QStringLiteral("300"));
  QTest::keyClick(zoomEdit, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(zoomEdit->text(), zoom);

  dialog.zoomBox()->showPopup();
  QWidget* list = dialog.zoomBox()->view();
  // The list opens and closes as a window of its own, so both changes are waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));
  EXPECT_TRUE(dialog.isVisible());

  dialog.action("find")->trigger();
  QTest::keyClicks(dialog.findBar()->edit(), QStringLiteral("p"));
  QTest::keyClick(dialog.findBar()->edit(), Qt::Key_Escape);
  // isHidden() is about the bar itself. A plain "not visible" would also hold if the whole dialog
  // had closed.
  EXPECT_TRUE(dialog.findBar()->isHidden());
  EXPECT_TRUE(dialog.isVisible());

  // From the pages, Esc is "Salir".
  shown.view()->setFocus();
  QTest::keyClick(shown.view(), Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(PreviewTools, FindsTextAcrossPagesAndMovesBetweenTheMatches) {
  Shown shown(5);
  ASSERT_TRUE(shown.ready);
  PreviewDialog& dialog = shown.dialog;
  rt::FindBar* bar = dialog.findBar();
  QTest::keyClick(shown.view(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->edit()->hasFocus());

  // The text stands on pages 2 and 4 as "MUÑOZ PEÑA JOSÉ". From page 1 the search lands on the
  // nearer one, page 2, as match 1.
  QTest::keyClicks(bar->edit(), QStringLiteral("munoz pena"));  // as a clerk types it
  EXPECT_EQ(bar->matchCount(), 2);
  EXPECT_EQ(bar->status(), QStringLiteral("1 de 2"));
  EXPECT_EQ(shown.view()->currentPage(), 2);

  QTest::keyClick(bar->edit(), Qt::Key_Return);
  EXPECT_EQ(bar->status(), QStringLiteral("2 de 2"));
  EXPECT_EQ(shown.view()->currentPage(), 4);
  // F3 is sent to the dialog, not to the search box, so stepping must not depend on the box
  // handling the key. Matches go 2, 1, 2 here, wrapping at both ends.
  QTest::keyClick(&dialog, Qt::Key_F3);  // round to the first
  EXPECT_EQ(bar->status(), QStringLiteral("1 de 2"));
  EXPECT_EQ(shown.view()->currentPage(), 2);
  QTest::keyClick(&dialog, Qt::Key_F3, Qt::ShiftModifier);  // and back round to the last
  EXPECT_EQ(bar->status(), QStringLiteral("2 de 2"));
  EXPECT_EQ(shown.view()->currentPage(), 4);

  // setText() emits textChanged but not textEdited, so the count must follow the former to be
  // right on the next line.
  bar->edit()->setText(QStringLiteral("página"));
  EXPECT_EQ(bar->matchCount(), 5);  // one a page
  bar->edit()->setText(QStringLiteral("no está"));
  EXPECT_EQ(bar->matchCount(), 0);
  EXPECT_EQ(bar->status(), QStringLiteral("Sin resultados"));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PreviewTools, SelectsAndCopiesTheTextOfAPage) {
  Shown shown(3);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  // Emptied first, so that the text found after Ctrl+C can't be left from earlier.
  QApplication::clipboard()->clear();

  // Shift and a drag over the heading of page 1 select it.
  const QRectF page = view->pageRect(1);
  // Pixels per page unit, a letter page being 8500 units wide. If the page is drawn 425 pixels
  // wide this is 0.05, and the point (900, 950) lies 45 pixels right of the page's corner.
  const double perUnit = page.width() / 8500.0;
  const QPoint from = (page.topLeft() + QPointF(900, 950) * perUnit).toPoint();
  const QPoint to = (page.topLeft() + QPointF(3000, 1150) * perUnit).toPoint();
  // Shift makes the drag a selection. The same drag without it pans, as ADragPansThePages shows.
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, from);
  QTest::mouseMove(view->viewport(), to);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, to);
  EXPECT_EQ(view->selectedText(), QStringLiteral("Página 1"));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Página 1"));

  // Ctrl+A takes the page's text, line by line.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  const QStringList lines = view->selectedText().split(QLatin1Char('\n'));
  // The heading and twenty amounts make 21 lines, the last being 1000 * 1 + 19 = 1019. The check
  // is fatal because front() and back() need a list that isn't empty.
  ASSERT_EQ(lines.size(), 21);
  EXPECT_EQ(lines.front(), QStringLiteral("Página 1"));
  EXPECT_EQ(lines.back(), QStringLiteral("1019"));

  // A click lets the selection go.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->viewport()->rect().center());
  EXPECT_TRUE(view->selectedText().isEmpty());
}

TEST_F(PreviewTools, ADragPansThePages) {
  Shown shown(3);
  ASSERT_TRUE(shown.ready);
  PreviewPageView* view = shown.view();
  // Enlarged so that the pages outgrow the viewport both ways. A scroll bar clamps its value to
  // its range, and 300 and 100 need room to move further.
  view->setZoomPercent(200);
  QScrollBar* v = view->verticalScrollBar();
  QScrollBar* h = view->horizontalScrollBar();
  v->setValue(300);
  h->setValue(100);
  const QPoint start = view->viewport()->rect().center();
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(view->viewport(), start + QPoint(-40, -120));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-40, -120));
  // The page follows the hand: dragging up shows what lies below.
  EXPECT_EQ(v->value(), 420);
  EXPECT_EQ(h->value(), 140);
}

TEST_F(PreviewTools, TheZoomBoxOffersTheFittedZooms) {
  Shown shown(3);
  ASSERT_TRUE(shown.ready);
  QComboBox* box = shown.dialog.zoomBox();
  // Starting from a fixed zoom means that the fitted modes below must come from the box's choice.
  shown.view()->setZoomPercent(300);
  // Emitting the signal stands for the user picking the entry, without opening the list.
  box->textActivated(PreviewDialog::fitWidthText());
  EXPECT_EQ(shown.view()->zoomMode(), PreviewPageView::ZoomMode::FitWidth);
  box->textActivated(PreviewDialog::fitPageText());
  EXPECT_EQ(shown.view()->zoomMode(), PreviewPageView::ZoomMode::FitPage);
  EXPECT_NE(box->findText(PreviewDialog::fitPageText()), -1);
  EXPECT_NE(box->findText(PreviewDialog::fitWidthText()), -1);
}

// On a narrow window (or at a large scale) the bar's end overflows: the two
// answers stand first and stay on it.
TEST_F(PreviewTools, PrintAndExitStayOnANarrowBar) {
  Shown shown(3, {320, 500});
  ASSERT_TRUE(shown.ready);
  // The bar is looked up by its object name, so renaming it there breaks this test.
  auto* bar = shown.dialog.findChild<QToolBar*>(QStringLiteral("toolBar"));
  ASSERT_NE(bar, nullptr);
  const QList<QAction*> actions = bar->actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(actions[0], shown.dialog.action("print"));
  EXPECT_EQ(actions[1], shown.dialog.action("exit"));
  for (QAction* answer : {shown.dialog.action("print"), shown.dialog.action("exit")}) {
    QWidget* button = bar->widgetForAction(answer);
    ASSERT_NE(button, nullptr);
    // QToolBar hides the buttons that don't fit and moves them to its extension menu, so a visible
    // button is one still on the bar.
    EXPECT_TRUE(button->isVisible()) << answer->text().toStdString();
  }
}

TEST_F(PreviewTools, F11ShowsThePagesOnTheWholeScreen) {
  Shown shown(2);
  ASSERT_TRUE(shown.ready);
  QTest::keyClick(shown.view(), Qt::Key_F11);
  EXPECT_TRUE(shown.dialog.windowState().testFlag(Qt::WindowFullScreen));
  QTest::keyClick(shown.view(), Qt::Key_F11);
  EXPECT_FALSE(shown.dialog.windowState().testFlag(Qt::WindowFullScreen));
}

// Closes one preview with a given zoom and panel state, then opens another and expects the same.
// The settings path and the application's names are process-wide, so they are set before the first
// preview is made.
TEST_F(PreviewTools, TheNextPreviewOpensWithTheZoomAndPanelLeft) {
  QTemporaryDir config;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
  QCoreApplication::setOrganizationName(QStringLiteral("lnstm"));
  QCoreApplication::setApplicationName(QStringLiteral("lnstm"));
  // zoom only labels failures. A percent of 0 means that the mode fits the window, and no figure
  // is checked.
  struct Case { const char* zoom; std::function<void(PreviewPageView*)> set; PreviewPageView::ZoomMode mode; double percent; };
  const Case cases[] = {
      {"page width", [](PreviewPageView* v) { v->fitWidth(); }, PreviewPageView::ZoomMode::FitWidth, 0},
      {"150 %", [](PreviewPageView* v) { v->setZoomPercent(150); }, PreviewPageView::ZoomMode::Fixed, 150},
      {"whole page", [](PreviewPageView* v) { v->fitPage(); }, PreviewPageView::ZoomMode::FitPage, 0},
  };
  bool thumbnails = true;
  for (const auto& c : cases) {
    // Flipped for each case (off, on, off), so a state kept from the case before would show up as
    // wrong.
    thumbnails = !thumbnails;
    {
      // The inner block destroys the first preview before the next is made, so nothing passes
      // between them through a live dialog.
      Shown first(3);
      ASSERT_TRUE(first.ready);
      c.set(first.view());
      first.dialog.action("thumbnails")->setChecked(thumbnails);
      first.dialog.reject();
    }
    Shown next(3);
    ASSERT_TRUE(next.ready);
    EXPECT_EQ(next.view()->zoomMode(), c.mode) << c.zoom;
    if (c.percent > 0) {
      EXPECT_NEAR(next.view()->zoomPercent(), c.percent, 0.5) << c.zoom;
    }
    EXPECT_EQ(next.dialog.action("thumbnails")->isChecked(), thumbnails) << c.zoom;
    EXPECT_EQ(next.dialog.thumbnails()->isVisible(), thumbnails) << c.zoom;
  }
  // The names are cleared so that later tests in this process don't run under them.
  QCoreApplication::setApplicationName(QString());
  QCoreApplication::setOrganizationName(QString());
}

}  // namespace
