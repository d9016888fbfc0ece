// The user's settings as the desk keeps them: set in the settings dialog of
// one window, found again by a second window reading the file anew, and
// used by its statements; the recent databases offered in "Recientes".
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <sys/stat.h>

#include "programs/settings/settings_dialog.h"
#include "programs/settings/user_settings.h"
#include "runtime/text/codepage.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/modal.h"

namespace {

using namespace desktest;

class Settings : public ::testing::Test {
 protected:
  SettingsFolder config;
  BatchAnswers answers;
  DemoDatabase demo;
  QTemporaryDir out;
};

// Opens the settings dialog of the window and lets `act` fill or read it.
void inSettingsDialog(app::DeskWindow& desk, const std::function<void(app::SettingsDialog&)>& act) {
  bool seen = false;
  lnstm::test::whenModalShown([&](QWidget* w) {
    auto* dialog = qobject_cast<app::SettingsDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    seen = true;
    act(*dialog);
  });
  QTest::keyClick(&desk, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(seen);
}

void press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

TEST_F(Settings, WhatOneRunSetsTheNextRunFindsAndPrintsWith) {
  {
    const auto first = shownDesk();
    ASSERT_TRUE(first->openDatabase(demo.target()));
    inSettingsDialog(*first, [&](app::SettingsDialog& d) {
      QTest::keyClicks(child<QLineEdit>(&d, "company"), "Industrias del Caribe S.A.S.");
      QTest::keyClicks(child<QLineEdit>(&d, "user"), "mgarcia");
      auto* header = child<QComboBox>(&d, "pageHeader");
      EXPECT_FALSE(header->isEditable());  // the records of the open database to choose from
      header->setCurrentIndex(header->findData(QStringLiteral("01")));
      EXPECT_EQ(header->currentText(), "01 — Nómina Central");
      QTest::keyClicks(child<QLineEdit>(&d, "outputFolder"), out.path());
      press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(first->statusText(), "Preferencias guardadas.");
  }
  ASSERT_TRUE(QFile::exists(config.file()));

  const auto second = shownDesk();
  inSettingsDialog(*second, [&](app::SettingsDialog& d) {
    EXPECT_EQ(child<QLineEdit>(&d, "company")->text(), "Industrias del Caribe S.A.S.");
    EXPECT_EQ(child<QLineEdit>(&d, "user")->text(), "mgarcia");
    // No database open in this window: the code, to be typed over.
    EXPECT_EQ(child<QComboBox>(&d, "pageHeader")->currentText(), "01");
    EXPECT_EQ(child<QLineEdit>(&d, "outputFolder")->text(), out.path());
    press(d, QDialogButtonBox::Cancel);
  });

  // The database of the first run is the first recent one.
  auto* recent = second->findChild<QMenu*>("recent");
  ASSERT_FALSE(recent->actions().isEmpty());
  EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("&1 ") + demo.target());
  recent->actions().first()->trigger();
  ASSERT_NE(second->windowTitle().indexOf("lnstm"), -1);

  // Printed with them: the company and user, and the device dialog's
  // default output folder.
  EXPECT_EQ(rt::toUtf8(payroll::SYF.TMPFILE.trimmed()), out.filePath("estado").toStdString());
  BatchAnswers::exportPagesTo(out.filePath("estado"));
  child<QLineEdit>(second.get(), "search")->setText("1001");
  second->printCurrentLoan();
  EXPECT_TRUE(second->statusText().contains("páginas exportadas en " + out.filePath("estado001.wmf")))
      << second->statusText().toStdString();
  EXPECT_EQ(payroll::GLO.EMPRESA.str(), "Industrias del Caribe S.A.S.");
  EXPECT_EQ(payroll::GLO.USUARIO.str(), "mgarcia");
}

// Saving the settings leaves the recent databases as the desk left them.
TEST_F(Settings, SavingKeepsTheRecentDatabases) {
  app::rememberDatabase("/srv/nomina/a.sqlite");
  app::SettingsDialog dialog(app::loadUserSettings(), {});
  app::rememberDatabase("/srv/nomina/b.sqlite");  // meanwhile, the desk opens another
  child<QLineEdit>(&dialog, "company")->setText("Otra S.A.");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const app::UserSettings saved = app::loadUserSettings();
  EXPECT_EQ(saved.company, "Otra S.A.");
  EXPECT_EQ(saved.recentDatabases, (std::vector<std::string>{"/srv/nomina/b.sqlite", "/srv/nomina/a.sqlite"}));
}

// A settings file that cannot be written is told, and the dialog stays.
TEST_F(Settings, AFileThatCannotBeWrittenIsToldInTheDialog) {
  ASSERT_TRUE(app::saveUserSettings(app::UserSettings{}));
  // Root writes through permissions; a folder where the file should be cannot be written over.
  ASSERT_TRUE(QFile::remove(config.file()));
  ASSERT_EQ(::mkdir(config.file().toLocal8Bit().constData(), 0700), 0);
  app::SettingsDialog dialog(app::loadUserSettings(), {});
  child<QLineEdit>(&dialog, "company")->setText("Otra S.A.");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  auto* error = child<QLabel>(&dialog, "error");
  EXPECT_FALSE(error->isHidden());
  EXPECT_TRUE(error->text().startsWith("No se pudieron guardar las preferencias")) << error->text().toStdString();
  ::rmdir(config.file().toLocal8Bit().constData());
}

}  // namespace
