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

#include "application/settings/settings_dialog.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/xvfb.h"

namespace {

using namespace desktest;
using lnstm::test::Xvfb;

QString screenshotPath(const char* name) {
  const QString dir = QStringLiteral(LNSTM_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + QLatin1String(name);
}

// Saved and read back: a picture of one colour only is a window that was
// not drawn.
void expectDrawnPng(const QPixmap& shot, const QString& path) {
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(path, "PNG"));
  const QImage image(path);
  ASSERT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_GT(image.width(), 300);
  EXPECT_GT(image.height(), 100);
  std::set<QRgb> colours;
  for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
    for (int x = 0; x < image.width() && colours.size() < 3; x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GE(colours.size(), 3u) << path.toStdString();
}

TEST(DeskScreenshots, TheDeskWithAnEmployeeFoundAndTheSettingsDialog) {
  Xvfb server;
  ASSERT_TRUE(server.display().has_value()) << "Xvfb did not start";
  qputenv("DISPLAY", QByteArray::fromStdString(*server.display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "desk_screenshots";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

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
