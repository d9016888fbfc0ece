// The desk's window on real X displays (private Xvfb servers) of the sizes
// a clerk's screen has: its first size within the screen at 1024x768 and at
// a screen scale of 2, its size and splitter and columns as left when it
// opens again (its focused list's current row framed), the help menu's
// windows, the about box and the result list of a run within the screen at
// both scales, and Qt's file dialog in Spanish under LANG=C.UTF-8 (the
// folder's type, the dates). The pictures go to screenshots/ in the build
// folder.
//
// Each case runs in a child process of its own: the screen scale and the
// locale are read when the application starts, and each case starts one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <functional>

#include "programs/desk/desk_dialogs.h"
#include "programs/desk/desk_help.h"
#include "programs/settings/file_dialogs.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/modal.h"
#include "tests/support/screenshots.h"

namespace {

using namespace desktest;
using lnstm::test::screenshotPath;

// Runs `body` in a child process with the environment given, on a display
// of `screen`; the case fails when the child's checks fail.
void inChild(const char* screen, const std::vector<std::pair<const char*, const char*>>& environment,
             const std::function<void(lnstm::test::ScreenshotDisplay&)>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (const auto& [name, value] : environment) ::setenv(name, value, 1);
    {
      lnstm::test::ScreenshotDisplay display("desk_window_screenshots", screen);
      EXPECT_EQ(display.failure(), "");
      if (display.failure().empty()) {
        QApplication::setApplicationName("lnstm");  // as the command: the preview's and the desk's settings
        QApplication::setOrganizationName("lnstm");
        host::useSpanish(display.app());
        body(display);
      }
    }
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (above)";
}

void expectWithinTheScreen(const QWidget& window) {
  const QRect available = window.screen()->availableGeometry();
  EXPECT_TRUE(available.contains(window.frameGeometry()))
      << "window " << window.frameGeometry().width() << "x" << window.frameGeometry().height() << "+"
      << window.frameGeometry().x() << "+" << window.frameGeometry().y() << ", screen " << available.width() << "x"
      << available.height();
}

void openAndFind(app::DeskWindow& desk, const DemoDatabase& demo) {
  ASSERT_TRUE(desk.openDatabase(demo.target()));
  QTest::keyClicks(desk.findChild<QLineEdit*>("search"), "munoz");
  QTest::qWait(100);
}

TEST(DeskWindowScreenshots, TheFirstSizeFitsTheScreenAt1024x768AndAtScale2) {
  const struct {
    const char* scale;
    const char* picture;
  } cases[] = {{"1", "desk-1024x768.png"}, {"2", "desk-1024x768-scale2.png"}};
  for (const auto& c : cases) {
    inChild("1024x768x24", {{"QT_SCALE_FACTOR", c.scale}}, [&](lnstm::test::ScreenshotDisplay&) {
      const SettingsFolder config;
      const DemoDatabase demo;
      app::DeskWindow desk([] {});
      desk.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
      openAndFind(desk, demo);
      expectWithinTheScreen(desk);
      EXPECT_GT(desk.width(), desk.screen()->availableGeometry().width() / 2);
      lnstm::test::expectDrawnPng(desk.screen()->grabWindow(0), screenshotPath(c.picture), 300, 200);
    });
  }
}

TEST(DeskWindowScreenshots, TheWindowOpensAgainAsItWasLeft) {
  inChild("1280x1024x24", {}, [](lnstm::test::ScreenshotDisplay&) {
    const SettingsFolder config;
    const DemoDatabase demo;
    QList<int> split;
    int surnames = 0;
    {
      app::DeskWindow desk([] {});
      desk.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
      desk.setGeometry(40, 50, 900, 620);
      auto* lists = desk.findChild<QSplitter*>("lists");
      lists->setSizes({150, 300});
      auto* header = desk.findChild<QTableView*>("employees")->horizontalHeader();
      header->resizeSection(1, 333);
      QTest::qWait(100);
      split = lists->sizes();
      surnames = header->sectionSize(1);
      desk.close();
    }
    app::DeskWindow again([] {});
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry().size(), QSize(900, 620));
    EXPECT_EQ(again.findChild<QSplitter*>("lists")->sizes(), split);
    EXPECT_EQ(again.findChild<QTableView*>("employees")->horizontalHeader()->sectionSize(1), surnames);
    openAndFind(again, demo);
    again.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&again));
    again.findChild<QTableView*>("loans")->setFocus();  // its current row framed
    QTest::qWait(100);
    lnstm::test::expectDrawnPng(again.grab(), screenshotPath("desk-reopened.png"), 300, 200);
  });
}

// At both scales: every help window within the screen.
TEST(DeskWindowScreenshots, TheHelpMenusWindowsAndTheAboutBox) {
  for (const char* scale : {"1", "2"}) {
    inChild("1024x768x24", {{"QT_SCALE_FACTOR", scale}}, [scale](lnstm::test::ScreenshotDisplay&) {
      const auto picture = [scale](const char* name) {
        return screenshotPath((std::string(name) + (std::string(scale) == "2" ? "-scale2.png" : ".png")).c_str());
      };
      const SettingsFolder config;
      app::DeskWindow desk([] {});
      desk.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
      EXPECT_FALSE(desk.windowIcon().isNull());
      EXPECT_FALSE(app::lnstmIcon().pixmap(48, 48).isNull()) << "the SVG icon did not draw";
      QStringList entries;
      for (QAction* menu : desk.menuBar()->actions())
        if (menu->text() == "A&yuda")
          for (QAction* a : menu->menu()->actions())
            if (!a->isSeparator()) entries << a->objectName();
      EXPECT_EQ(entries, (QStringList{"manual", "shortcuts", "about", "aboutQt"}));

      desk.findChild<QAction*>("manual")->trigger();
      auto* manual = desk.findChild<QDialog*>("manual");
      ASSERT_NE(manual, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(manual));
      EXPECT_TRUE(manual->findChild<QTextBrowser*>()->toPlainText().contains("Imprimir un estado"));
      expectWithinTheScreen(*manual);
      lnstm::test::expectDrawnPng(manual->grab(), picture("desk-manual"), 200, 200);
      manual->close();

      desk.findChild<QAction*>("shortcuts")->trigger();
      auto* shortcuts = desk.findChild<QDialog*>("shortcuts");
      ASSERT_NE(shortcuts, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shortcuts));
      auto* table = shortcuts->findChild<QTableWidget*>("shortcutTable");
      QStringList keys;
      for (int row = 0; row < table->rowCount(); ++row) keys << table->item(row, 0)->text();
      EXPECT_TRUE(keys.contains("Control+Alt+P")) << keys.join(u' ').toStdString();  // Qt's Spanish names
      EXPECT_TRUE(keys.contains("F1")) << keys.join(u' ').toStdString();
      expectWithinTheScreen(*shortcuts);
      lnstm::test::expectDrawnPng(shortcuts->grab(), picture("desk-shortcuts"), 200, 200);
      shortcuts->close();

      desk.findChild<QAction*>("about")->trigger();
      auto* about = desk.findChild<QMessageBox*>("about");
      ASSERT_NE(about, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
      EXPECT_TRUE(about->text().contains(QStringLiteral("lnstm " LNSTM_PROJECT_VERSION)))
          << about->text().toStdString();
      EXPECT_TRUE(about->text().contains("Licencia MIT"));
      expectWithinTheScreen(*about);
      lnstm::test::expectDrawnPng(about->grab(), picture("desk-about"), 200, 100);
      about->close();

      // The result list of a run into a folder, as wide as it can be.
      const std::vector<app::BatchResult> results{
          {{"1001", "P-2021-001"}, app::CallOutcome::Produced, {}, "/srv/estados/1001_P-2021-001.pdf"},
          {{"1003", "P-2022-004"}, app::CallOutcome::EndedEarly, "Tipo de nomina no localizado", {}}};
      app::ResultsDialog list(results, "/srv/estados", &desk);
      list.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
      expectWithinTheScreen(list);
      lnstm::test::expectDrawnPng(list.grab(), picture("desk-results"), 200, 100);
    });
  }
}

// Under LANG=C.UTF-8 the system's locale is English; the dialog's texts,
// a folder's type and the dates are Spanish all the same.
TEST(DeskWindowScreenshots, TheFileDialogIsSpanishUnderCUtf8) {
  inChild("1024x768x24", {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}},
          [](lnstm::test::ScreenshotDisplay&) {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("estados"));
    QFile file(folder.filePath(QStringLiteral("nomina.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Modified in December: an English month name would show ("Dec").
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 12, 3), QTime(9, 30)), QFileDevice::FileModificationTime));
    file.close();

    QStringList shown;
    lnstm::test::whenModalShown([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      dialog->setViewMode(QFileDialog::Detail);
      auto* view = dialog->findChild<QTreeView*>("treeView");
      ASSERT_NE(view, nullptr);
      // The folder is read on a thread of the file model's: until it is listed.
      for (int i = 0; i < 200 && view->model()->rowCount(view->rootIndex()) < 2; ++i) QTest::qWait(20);
      QTest::qWait(200);
      for (int column = 0; column < 4; ++column)
        shown << view->model()->headerData(column, Qt::Horizontal).toString();
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        for (int column = 0; column < 4; ++column)
          shown << view->model()->index(row, column, view->rootIndex()).data().toString();
      lnstm::test::expectDrawnPng(dialog->grab(), screenshotPath("desk-file-dialog-c-utf8.png"), 300, 200);
      dialog->reject();
    });
    app::chooseExistingFile(nullptr, QStringLiteral("Abrir base de datos"), folder.path(),
                            QStringLiteral("Bases de datos SQLite (*.sqlite);;Todos los archivos (*)"));
    const std::string text = shown.join(u'|').toStdString();
    EXPECT_NE(text.find("Carpeta"), std::string::npos) << text;
    EXPECT_EQ(text.find("Folder"), std::string::npos) << text;
    EXPECT_EQ(text.find("Dec"), std::string::npos) << text;
    EXPECT_NE(text.find("3/12/24"), std::string::npos) << text;
    EXPECT_EQ(text.find("Date Modified"), std::string::npos) << text;
  });
}

}  // namespace

// Its own main: each case makes its application in a child process.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
