// A picture of the output file chooser on a real X display (a private
// Xvfb), in Spanish as the command shows it, saved as
// screenshots/file-chooser.png in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include "application/host/language.h"
#include "application/print_setup/device_dialog.h"
#include "tests/support/xvfb.h"

namespace {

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
  EXPECT_GT(image.width(), 200);
  EXPECT_GT(image.height(), 100);
  std::set<QRgb> colours;
  for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
    for (int x = 0; x < image.width() && colours.size() < 3; x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GE(colours.size(), 3u) << path.toStdString();
}

TEST(Screenshots, TheFileChooserInSpanishOnAnXDisplay) {
  lnstm::test::Xvfb server;
  ASSERT_TRUE(server.display().has_value()) << "Xvfb did not start";
  qputenv("DISPLAY", QByteArray::fromStdString(*server.display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  int argc = 1;
  char name[] = "chooser_screenshot";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_TRUE(host::useSpanish(app));

  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("estados"));
  for (const char* earlier : {"estados/abril.pdf", "estados/marzo.pdf", "estados/notas.txt"}) {
    QFile file(dir.filePath(earlier));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const auto chooser = payroll::outputFileDialog("Disco", dir.filePath("estados/estado.pdf").toStdString());
  chooser->resize(760, 480);
  chooser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));

  QStringList texts;
  for (const QLabel* label : chooser->findChildren<QLabel*>()) texts << label->text().remove('&');
  for (const QPushButton* button : chooser->findChildren<QPushButton*>()) texts << button->text().remove('&');
  for (const char* spanish : {"Ver en:", "Nombre de fichero:", "Guardar", "Cancelar"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(spanish))) << spanish << " not in " << texts.join(" | ").toStdString();
  expectDrawnPng(chooser->grab(), screenshotPath("file-chooser.png"));
}

}  // namespace

// Its own main: the test makes its QApplication on the X display it starts.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
