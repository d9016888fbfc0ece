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

#include "programs/host/language.h"
#include "payroll/print_setup/device_dialog.h"
#include "tests/support/screenshots.h"

namespace {

using lnstm::test::screenshotPath;

void expectDrawnPng(const QPixmap& shot, const QString& path) { lnstm::test::expectDrawnPng(shot, path, 200, 100); }

TEST(Screenshots, TheFileChooserInSpanishOnAnXDisplay) {
  lnstm::test::ScreenshotDisplay display("chooser_screenshot");
  ASSERT_EQ(display.failure(), "");
  QApplication& app = display.app();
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
