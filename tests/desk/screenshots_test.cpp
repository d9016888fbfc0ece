// Pictures of the desk on a real X display (a private Xvfb): the main window
// with an employee found and its loan listed, and the settings dialog over
// the demo database, saved as screenshots/desk.png and desk-settings.png in
// the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <QTest>

#include <set>

#include "programs/settings/settings_dialog.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/screenshots.h"

namespace {

using namespace desktest;

using lnstm::test::screenshotPath;

void expectDrawnPng(const QPixmap& shot, const QString& path) { lnstm::test::expectDrawnPng(shot, path, 300, 100); }

TEST(DeskScreenshots, TheDeskWithAnEmployeeFoundAndTheSettingsDialog) {
  lnstm::test::ScreenshotDisplay display("desk_screenshots");
  ASSERT_EQ(display.failure(), "");

  const SettingsFolder config;
  const DemoDatabase demo;
  app::DeskWindow desk([] {});
  desk.resize(1100, 640);
  desk.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
  ASSERT_TRUE(desk.openDatabase(demo.target()));
  QTest::keyClicks(desk.findChild<QLineEdit*>("search"), "munoz");
  ASSERT_EQ(desk.findChild<QTableView*>("loans")->model()->rowCount(), 1);
  QTest::qWait(100);
  expectDrawnPng(desk.grab(), screenshotPath("desk.png"));

  app::UserSettings settings;
  settings.company = payroll::demo::kDemoCompanyName;
  settings.pageHeader = payroll::demo::kDemoCompany;
  app::SettingsDialog dialog(settings, {{"01", "Nómina Central"}}, &desk);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.findChild<QComboBox*>("pageHeader")->currentText(), "01 — Nómina Central");
  QTest::qWait(100);
  expectDrawnPng(dialog.grab(), screenshotPath("desk-settings.png"));
}

}  // namespace

// Its own main: the test makes its QApplication on the X display it starts.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
