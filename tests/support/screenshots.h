// The screenshots of the tests' windows: a QApplication on the xcb
// platform of a private X display, where the pictures are saved, and the
// check that a window was really drawn.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>
#include <set>
#include <string>

#include "programs/host/language.h"
#include "tests/support/xvfb.h"

namespace lnstm::test {

// The test program's application on a display of its own (the program's
// name given, and the screen's size and depth as Xvfb takes them).
// failure() says why it did not start; empty when it runs.
class ScreenshotDisplay {
 public:
  explicit ScreenshotDisplay(const char* programName, const char* screen = "1280x1024x24")
      : server_(screen), name_(programName) {
    if (!server_.display()) return;
    qputenv("DISPLAY", QByteArray::fromStdString(*server_.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    argv_[0] = name_.data();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    host::useUtf8Characters();  // as the lnstm command, once the application has taken the locale
  }
  ScreenshotDisplay(const ScreenshotDisplay&) = delete;
  ScreenshotDisplay& operator=(const ScreenshotDisplay&) = delete;

  std::string failure() const {
    if (!app_) return "Xvfb did not start";
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      return "the platform is " + QGuiApplication::platformName().toStdString() + ", not xcb";
    return {};
  }
  QApplication& app() { return *app_; }

 private:
  Xvfb server_;
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Where a screenshot of the tests goes: the build's screenshots folder.
inline QString screenshotPath(const char* name) {
  const QString dir = QStringLiteral(LNSTM_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + QLatin1String(name);
}

// Saved and read back: a picture smaller than the window must be, or of
// fewer than three colours, is a window that was not drawn.
inline void expectDrawnPng(const QPixmap& shot, const QString& path, int minWidth, int minHeight) {
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(path, "PNG"));
  const QImage image(path);
  ASSERT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_GT(image.width(), minWidth);
  EXPECT_GT(image.height(), minHeight);
  std::set<QRgb> colours;
  for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
    for (int x = 0; x < image.width() && colours.size() < 3; x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GE(colours.size(), 3u) << path.toStdString();
}

}  // namespace lnstm::test
