// The command's language: Qt's own dialogs and buttons in Spanish once the
// host has installed the system's Qt translations, and a Spanish locale.
// A program of its own: the translations stay installed once there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "programs/host/language.h"
#include "payroll/print_setup/device_dialog.h"

namespace {

// Collects the text of each label below the widget at any depth, since findChildren searches
// recursively. Ampersands are dropped from the copy, so a mnemonic such as "&Tamaño" compares
// equal to "Tamaño".
QStringList labelTexts(const QWidget& w) {
  QStringList texts;
  for (const QLabel* label : w.findChildren<QLabel*>()) texts << label->text().remove('&');
  return texts;
}

class Spanish : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, and needs the QApplication to exist already. The
  // result goes into a static because no fixture object exists yet; the tests assert it before
  // looking at any widget.
  static void SetUpTestSuite() { loaded = host::useSpanish(*qApp); }
  static inline bool loaded = false;
};

TEST_F(Spanish, QtsTranslationsAreInstalled) {
  ASSERT_TRUE(loaded) << "qtbase_es.qm not found: is qt6-translations-l10n installed?";
  EXPECT_EQ(QLocale().language(), QLocale::Spanish);
}

TEST_F(Spanish, StandardButtonsSpeakSpanish) {
  ASSERT_TRUE(loaded);
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("Aceptar"));
  // Both "&Guardar" and "Guardar" pass, as the mnemonic mark is removed first.
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text().remove('&'), QStringLiteral("Guardar"));
}

TEST_F(Spanish, TheFileChooserAndTheFontDialogSpeakSpanish) {
  ASSERT_TRUE(loaded);
  const auto chooser = payroll::outputFileDialog("Disco", "/tmp/estado.pdf");
  const QStringList chooserLabels = labelTexts(*chooser);
  EXPECT_TRUE(chooserLabels.contains(QStringLiteral("Ver en:"))) << chooserLabels.join(" | ").toStdString();
  // QStringList::contains compares whole entries, so the colon must be part of the text sought.
  EXPECT_FALSE(chooserLabels.contains(QStringLiteral("Look in:")));
  EXPECT_FALSE(chooserLabels.contains(QStringLiteral("File name:")));

  QFontDialog fonts;
  // Keeps to Qt's own widgets, whose labels labelTexts can find.
  fonts.setOption(QFontDialog::DontUseNativeDialog);
  const QStringList fontLabels = labelTexts(fonts);
  EXPECT_TRUE(fontLabels.contains(QStringLiteral("Tamaño"))) << fontLabels.join(" | ").toStdString();
  EXPECT_FALSE(fontLabels.contains(QStringLiteral("Font style")));
}

}  // namespace
