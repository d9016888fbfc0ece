// LNSTM with its windows, as a user at the desktop meets them: the device
// dialog, the progress window behind the preview, the preview; and nothing
// of the module left on the screen once the call returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/preview/preview_dialog.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/lnstm.h"
#include "tests/procedure/loan_fixture.h"

namespace {

// What the user did and saw, step by step.
struct Session {
  QString exportBase;
  bool leaveDialog = false;
  bool dialogSeen = false;
  bool previewSeen = false;
  int progressShownBehindPreview = -1;  // the thermometer's value then
};

QProgressBar* visibleThermometer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      if (auto* bar = w->findChild<QProgressBar*>()) return bar;
  return nullptr;
}

// Answers the module's modal windows as they come up.
void actAsUser(Session& s, QTimer& timer) {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* dialog = qobject_cast<payroll::DeviceDialog*>(modal); dialog && !s.dialogSeen) {
    s.dialogSeen = true;
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (s.leaveDialog) {
      QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
      return;
    }
    dialog->findChild<QComboBox*>("destination")->setCurrentText("MetaFile");
    auto* base = dialog->findChild<QLineEdit*>("outputBase");
    base->clear();
    QTest::keyClicks(base, s.exportBase);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  } else if (auto* preview = qobject_cast<rt::PreviewDialog*>(modal); preview && !s.previewSeen) {
    s.previewSeen = true;
    if (QProgressBar* bar = visibleThermometer()) s.progressShownBehindPreview = bar->value();
    QTest::keyClick(preview, Qt::Key_Escape);
    timer.stop();
  }
}

class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    fixture.createLoanDatabase();
    fixture.loadLoan();
    payroll::clearBatchDevice();
    rt::setInteractive(true);
    session.exportBase = dir.filePath("estado");
    QObject::connect(&timer, &QTimer::timeout, [this] { actAsUser(session, timer); });
    timer.start(20);
  }
  void TearDown() override { rt::setInteractive(false); }

  QTemporaryDir dir;
  testfixture::LoanDatabase fixture;
  Session session;
  QTimer timer;
};

TEST_F(Interactive, DialogProgressAndPreviewThenNothingLeftOnScreen) {
  lnstm::runStatement();

  EXPECT_EQ(payroll::GlobalResponse, 1);
  EXPECT_TRUE(session.dialogSeen);
  EXPECT_TRUE(session.previewSeen);
  // The progress window stays behind the preview, at the end of the
  // printing phase.
  EXPECT_EQ(session.progressShownBehindPreview, 100);
  EXPECT_TRUE(QFile::exists(session.exportBase + "001.wmf"));
  EXPECT_TRUE(QFile::exists(session.exportBase + ".wsy"));
  EXPECT_EQ(visibleThermometer(), nullptr);
}

TEST_F(Interactive, LeavingTheDeviceDialogShowsNoWindowOfTheModule) {
  session.leaveDialog = true;
  lnstm::runStatement();

  EXPECT_EQ(payroll::GlobalResponse, 2);
  EXPECT_TRUE(session.dialogSeen);
  EXPECT_FALSE(session.previewSeen);
  EXPECT_EQ(visibleThermometer(), nullptr);
}

}  // namespace
