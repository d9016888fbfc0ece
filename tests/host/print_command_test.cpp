// `lnstm print` on a desktop, run in this process: the device dialog opens
// with the options given and the remembered settings, the options
// overriding them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "programs/host/print_command.h"
#include "payroll/print_setup/device_dialog.h"
#include "programs/settings/user_settings.h"
#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "tests/support/modal.h"

namespace {

// Drives the print command through its modal device dialog and compares the choice the dialog
// shows with the expected one. Each test gets its own temporary folder holding both a demo
// database and the settings. The options from loan() go through dialogOpensWith(), which copies
// the dialog's choice and cancels, so the run ends there. The SYF record and the interactive flag
// outlive a test, so they are reset around it.
class InteractivePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Must come before any settings are saved or read, so that user-scope INI settings land in the
    // temporary folder and not in the real user's configuration.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    db = dir.filePath("demo.sqlite").toStdString();
    host::initDatabase(db, /*withDemo=*/true);
    payroll::clearRecord(payroll::SYF);
  }
  void TearDown() override {
    rt::setInteractive(false);
    payroll::clearRecord(payroll::SYF);
  }

  // Runs the print, and answers the device dialog by leaving it once it
  // has been seen.
  payroll::DeviceChoice dialogOpensWith(const host::PrintOptions& options, int* status) {
    payroll::DeviceChoice seen;
    // Registered before printStatement() because that call stays inside the dialog until the
    // handler presses Cancel. The handler writes to the local variable by reference, which works
    // since it runs before this function returns.
    lnstm::test::whenModalShown([&](QWidget* w) {
      auto* dialog = qobject_cast<payroll::DeviceDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      seen = dialog->choice();
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    *status = host::printStatement(options);
    return seen;
  }

  host::PrintOptions loan() const {
    host::PrintOptions o;
    o.db = db;
    o.employee = "1001";
    o.loan = "P-2021-001";
    return o;
  }

  QTemporaryDir dir;
  std::string db;
};

TEST_F(InteractivePrint, TheDialogOpensWithTheOptionsAndTheRememberedSettings) {
  app::UserSettings remembered;
  remembered.outputFolder = dir.filePath("salidas").toStdString();
  app::saveUserSettings(remembered);

  struct Case {
    const char* what;
    std::function<void(payroll::DeviceChoice&)> options;
    std::string destination, outputBase;
    int copies;
    bool landscape;
  };
  const std::string folder = remembered.outputFolder;
  // With nothing given, the base is the remembered folder plus "estado"; choosing "Disco" adds
  // ".pdf" to it. In the last case the given base "/tmp/dada/base" replaces the remembered folder
  // entirely.
  const Case cases[] = {
      {"remembered folder", [](payroll::DeviceChoice&) {}, "Impresora", folder + "/estado", 1, false},
      {"Disco in the remembered folder", [](payroll::DeviceChoice& d) { d.destination = "Disco"; }, "Disco",
       folder + "/estado.pdf", 1, false},
      {"options given",
       [](payroll::DeviceChoice& d) {
         d.destination = "MetaFile";
         d.outputBase = "/tmp/dada/base";
         d.copies = 3;
         d.landscape = true;
       },
       "MetaFile", "/tmp/dada/base", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::PrintOptions o = loan();
    // Changes only the fields a case names, so the others keep the defaults, such as one copy in
    // portrait.
    c.options(*o.device);
    int status = -1;
    const payroll::DeviceChoice seen = dialogOpensWith(o, &status);
    EXPECT_EQ(status, host::kExitEndedEarly);  // the dialog was left
    EXPECT_EQ(seen.destination, c.destination);
    EXPECT_EQ(seen.outputBase, c.outputBase);
    EXPECT_EQ(seen.copies, c.copies);
    EXPECT_EQ(seen.landscape, c.landscape);
  }
}

}  // namespace
