// A loan's own output names: how a loan's codes become a file name, the
// default output base of a loan (and its fall-back when it would not fit
// the settings), the path the device dialog suggests for the loan in the
// buffers, and the question before "Disco" replaces a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <string>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "tests/support/modal.h"

namespace {

using lnstm::test::whenModalShown;

TEST(LoanNames, ACodeKeepsLettersDigitsDashAndUnderscoreOnly) {
  struct Case {
    const char *employee, *loan, *name;
  };
  const Case cases[] = {
      {"1001", "P-2021-001", "1001_P-2021-001"},
      {"1001", "P/2021 001", "1001_P_2021_001"},
      {"../x", "a.b", "___x_a_b"},
      {"Muñoz", "Préstamo", "Muñoz_Préstamo"},
      {"1001", "", "1001_"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.employee) + " " + c.loan);
    EXPECT_EQ(payroll::loanFileName(c.employee, c.loan), c.name);
  }
}

TEST(LoanNames, TheLoansOwnBaseFallsBackToTheFoldersWhenItDoesNotFit) {
  const std::string folder = "/tmp/a-folder-of-exactly-thirty";  // 31 characters
  const auto pdf = payroll::loanOutputBase("Disco", folder, "1001_P-2021-001");
  EXPECT_EQ(pdf.base, folder + "/1001_P-2021-001.pdf");
  EXPECT_TRUE(pdf.note.empty());
  EXPECT_EQ(payroll::loanOutputBase("MetaFile", folder, "1001_P-2021-001").base, folder + "/1001_P-2021-001/estado");

  const std::string longName = "12345678901234567890_123456789012";  // the longest codes
  const auto cut = payroll::loanOutputBase("Disco", folder, longName);
  EXPECT_EQ(cut.base, folder + "/estado.pdf");
  EXPECT_NE(cut.note.find(folder + "/" + longName + ".pdf"), std::string::npos) << cut.note;
  EXPECT_NE(cut.note.find("60 caracteres"), std::string::npos) << cut.note;

  // A folder too long for any name: the device settings refuse it, with their own reason.
  const std::string tooLong(70, 'x');
  EXPECT_TRUE(payroll::loanOutputBase("Disco", "/" + tooLong, "1_2").note.empty());
}

// The dialog opens with a loan in the loan master buffer, as LNSTM opens it.
struct LoanDialog : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    payroll::clearRecord(payroll::MSP);
    payroll::MSP.EMPLEADO = "1003";
    payroll::MSP.N_PRESTAMO = rt::fromUtf8("P-2022/001");
  }
  void TearDown() override {
    payroll::clearRecord(payroll::MSP);
    qputenv("HOME", savedHome);
  }
  std::string at(const char* relative) const { return QDir(home.path()).filePath(relative).toStdString(); }

  // The device settings keep at most 60 characters of a path: a short home.
  QTemporaryDir home{QStringLiteral("/tmp/lnd-XXXXXX")};
  QByteArray savedHome;
};

TEST_F(LoanDialog, ThePathFieldAndTheChooserSuggestTheLoansOwnName) {
  struct Case {
    const char* what;
    const char* destination;
    std::string last;  // the output base of the last choice
    std::string shown;
  };
  const Case cases[] = {
      {"no earlier choice", "Disco", "", at("lnstm/1003_P-2022_001.pdf")},
      {"no earlier choice", "MetaFile", "", at("lnstm/1003_P-2022_001/estado")},
      {"the folder's common name", "Disco", at("salidas/estado.pdf"), at("salidas/1003_P-2022_001.pdf")},
      {"the folder's common base", "MetaFile", at("salidas/estado"), at("salidas/1003_P-2022_001/estado")},
      {"another loan's PDF", "Disco", at("salidas/1001_P-2021-001.pdf"), at("salidas/1003_P-2022_001.pdf")},
      {"another loan's pages", "MetaFile", at("salidas/1001_P-2021-001/estado"), at("salidas/1003_P-2022_001/estado")},
      {"a name typed", "Disco", at("salidas/Informe mayo.pdf"), at("salidas/Informe mayo.pdf")},
      {"a base typed", "MetaFile", at("salidas/mayo"), at("salidas/mayo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.destination);
    payroll::DeviceChoice initial;
    initial.destination = c.destination;
    initial.outputBase = c.last;
    payroll::DeviceDialog dialog(initial);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("outputBase")->text().toStdString(), c.shown);
    EXPECT_EQ(dialog.choice().outputBase, c.shown);
    const auto chooser = payroll::outputFileDialog(c.destination, c.last);
    EXPECT_EQ(chooser->findChild<QLineEdit*>("fileNameEdit")->text().toStdString(),
              QFileInfo(QString::fromStdString(c.shown)).fileName().toStdString());
  }
}

TEST_F(LoanDialog, TheLoansNameFollowsTheDestination) {
  payroll::DeviceChoice initial;
  initial.destination = "Impresora";
  payroll::DeviceDialog dialog(initial);
  auto* destination = dialog.findChild<QComboBox*>("destination");
  auto* base = dialog.findChild<QLineEdit*>("outputBase");
  destination->setCurrentText("Disco");
  EXPECT_EQ(base->text().toStdString(), at("lnstm/1003_P-2022_001.pdf"));
  destination->setCurrentText("MetaFile");
  EXPECT_EQ(base->text().toStdString(), at("lnstm/1003_P-2022_001/estado"));
  destination->setCurrentText("Disco");
  EXPECT_EQ(base->text().toStdString(), at("lnstm/1003_P-2022_001.pdf"));
}

// "Disco" over an existing file asks first, "No" the default; a file that
// is not there, or pages beside a base, ask nothing.
TEST_F(LoanDialog, AcceptingAsksBeforeReplacingAnExistingPdf) {
  ASSERT_TRUE(QDir(home.path()).mkpath("lnstm"));
  const QString existing = QString::fromStdString(at("lnstm/1003_P-2022_001.pdf"));
  QFile earlier(existing);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("%PDF-1.4 earlier statement\n");
  earlier.close();

  struct Case {
    const char* what;
    const char* destination;
    std::string path;
    bool asked;
    const char* answer;  // the button clicked: "&Reemplazar", "&No", or nullptr for Esc
    bool accepted;
  };
  const Case cases[] = {
      {"replaced", "Disco", existing.toStdString(), true, "&Reemplazar", true},
      {"kept", "Disco", existing.toStdString(), true, "&No", false},
      {"kept by Esc", "Disco", existing.toStdString(), true, nullptr, false},
      {"a new file", "Disco", at("lnstm/otro.pdf"), false, nullptr, true},
      {"pages", "MetaFile", at("lnstm/1003_P-2022_001/estado"), false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payroll::DeviceChoice initial;
    initial.destination = c.destination;
    initial.outputBase = c.path;
    payroll::DeviceDialog dialog(initial);
    bool asked = false;
    QString question;
    bool noIsDefault = false;
    if (c.asked) {
      whenModalShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        asked = true;
        question = box->text();
        noIsDefault = box->defaultButton() != nullptr && box->defaultButton()->text() == QStringLiteral("&No");
        if (!c.answer) {
          box->reject();
          return;
        }
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QString::fromUtf8(c.answer)) b->click();
      });
    }
    dialog.accept();
    EXPECT_EQ(asked, c.asked);
    if (c.asked) {
      EXPECT_TRUE(question.contains(existing)) << question.toStdString();
      EXPECT_TRUE(question.contains(QStringLiteral("¿Desea reemplazarlo"))) << question.toStdString();
      EXPECT_TRUE(noIsDefault);
    }
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
  }
  EXPECT_EQ(QFile(existing).size(), qint64(27));  // the dialog itself never touches the file
}

}  // namespace
