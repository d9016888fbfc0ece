// O_GETDEV in both forms: the SYF settings a choice becomes, the choices
// that cannot be stored, and the dialog driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/printer/printer.h"
#include "runtime/windows/windows.h"
#include "tests/support/modal.h"

namespace {

using lnstm::test::whenModalShown;

using payroll::DeviceChoice;
using payroll::SYF;

// Every test starts from settings of an earlier, different choice, so a
// field the choice does not set would show.
struct DeviceSettings : ::testing::Test {
  // Runs before each test. HOME points into a fresh temporary folder because the default output
  // base is built under it, so a test never meets files of the real home. The old value is kept
  // for TearDown.
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // With no window allowed, O_GETDEV has to take the choice given to setBatchDevice. The Dialog
    // fixture turns this back on.
    rt::setInteractive(false);
    payroll::clearRecord(SYF);
    SYF.PROCESO = "Anterior";
    SYF.DESTINO = "Disco";
    SYF.TMPFILE = "/tmp/anterior";
    SYF.SLCFONT = 1;
    SYF.TYPEFACE = "Courier";
    SYF.FONTSIZE = 30;
    SYF.FONTSTYLE = 700;
    SYF.LANDSCAPE = 1;
    SYF.NCOPIAS = 7;
    // The printer's device name lives outside SYF, so it needs its own earlier value to show
    // whether a call replaced it.
    rt::printer().deviceName = "anterior";
  }
  // The batch choice, the interactive flag and HOME outlive a test, so they are put back here. A
  // choice left behind would reach the next O_GETDEV and break the test that expects none.
  void TearDown() override {
    payroll::clearBatchDevice();
    rt::setInteractive(false);
    qputenv("HOME", savedHome);
  }
  QTemporaryDir home;
  QByteArray savedHome;
};

// Sets each field to something other than the earlier choice where it can, so a setting that
// O_GETDEV skips keeps its old value and fails its check.
TEST_F(DeviceSettings, BatchChoiceFillsEverySetting) {
  DeviceChoice c;
  c.destination = "MetaFile";
  c.printer = "oficina";
  c.genericPrinter = "PDF";
  c.copies = 3;
  c.outputBase = "/tmp/salida/Préstamo";
  c.font = "Liberation Serif,12,bold,italic";
  c.landscape = true;
  payroll::setBatchDevice(c);
  payroll::O_GETDEV();

  // PROCESO tells the caller how O_GETDEV ended: this text when a device was chosen, blank when
  // the choice was abandoned or refused.
  EXPECT_EQ(SYF.PROCESO.str(), "Impresion de Libranzas");
  EXPECT_EQ(SYF.DESTINO.str(), "MetaFile");
  EXPECT_EQ(SYF.GENPRINT.str(), "PDF");
  // The UTF-8 "é" of the choice takes two bytes and its stored form one, E9. The escape ends there
  // because "s" is not a hexadecimal digit.
  EXPECT_EQ(SYF.TMPFILE.str(), "/tmp/salida/Pr\xE9stamo");  // Windows-1252 like every text
  EXPECT_EQ(SYF.NCOPIAS, 3);
  EXPECT_EQ(SYF.SLCFONT, 1);
  EXPECT_EQ(SYF.TYPEFACE.str(), "Liberation Serif");
  EXPECT_EQ(SYF.FONTSIZE, 12);
  EXPECT_EQ(SYF.FONTCOLOR, 0);
  // The weight and the italic flag share one number: bold 700 plus 0x1000 (4096) gives 4796. The
  // bits do not overlap, so either part can be read back.
  EXPECT_EQ(SYF.FONTSTYLE, 700 | 0x1000);
  EXPECT_EQ(SYF.LANDSCAPE, 1);
  EXPECT_EQ(SYF.SAVPRINTER.str(), "oficina");
  // The chosen printer must reach both the settings and the runtime printer; checking one would
  // miss a change that updates the other alone.
  EXPECT_EQ(rt::printer().deviceName, "oficina");
}

// Names just a destination. The earlier font, 7 copies, landscape and printer must all be
// overwritten by the choice's defaults, not survive because the choice is silent about them.
TEST_F(DeviceSettings, PlainChoiceClearsTheFontAndTakesTheDefaultBase) {
  DeviceChoice c;
  c.destination = "Disco";
  payroll::setBatchDevice(c);
  payroll::O_GETDEV();

  const std::string base = home.path().toStdString() + "/lnstm/estado.pdf";  // the one PDF file
  EXPECT_EQ(SYF.PROCESO.str(), "Impresion de Libranzas");
  EXPECT_EQ(SYF.DESTINO.str(), "Disco");
  EXPECT_EQ(SYF.TMPFILE.str(), base);
  // The home folder is new and empty, so "lnstm" can exist here only because it was made while the
  // choice was set and applied.
  EXPECT_TRUE(std::filesystem::is_directory(home.path().toStdString() + "/lnstm"));
  EXPECT_EQ(SYF.NCOPIAS, 1);
  EXPECT_EQ(SYF.SLCFONT, 0);
  EXPECT_TRUE(SYF.TYPEFACE.blank());
  EXPECT_EQ(SYF.FONTSIZE, 0);
  EXPECT_EQ(SYF.FONTSTYLE, 0);
  EXPECT_EQ(SYF.LANDSCAPE, 0);
  EXPECT_TRUE(SYF.SAVPRINTER.blank());  // the system default
  EXPECT_EQ(rt::printer().deviceName, "");
}

// An empty optional is a batch answer in itself, "the user gave up", unlike having set no batch
// choice. PROCESO goes from "Anterior" to blank, while the printer keeps its earlier name.
TEST_F(DeviceSettings, AbandonedLeavesProcesoBlank) {
  payroll::setBatchDevice(std::nullopt);
  payroll::O_GETDEV();
  EXPECT_TRUE(SYF.PROCESO.blank());
  EXPECT_EQ(rt::printer().deviceName, "anterior");
}

// Relies on TearDown having cleared the batch choice of whichever test ran before. Unlike an
// explicit abandonment, this case is also checked to leave a message.
TEST_F(DeviceSettings, NoBatchChoiceAndNoWindowCountsAsAbandoned) {
  const rt::ThreadMessages said;
  payroll::O_GETDEV();
  EXPECT_FALSE(said.text().empty());
  EXPECT_TRUE(SYF.PROCESO.blank());
}

// A value the fixed-width settings would cut is refused, not stored cut:
// a base path cut at 60 characters would write the files elsewhere.
TEST_F(DeviceSettings, ChoicesTheSettingsCannotHoldAreRefused) {
  // Each case alters one field of an otherwise default choice, so a refusal has one cause. The
  // lengths sit one past the limit: "/" and 60 letters make 61, where 60 still fit.
  struct Case { const char* what; std::function<void(DeviceChoice&)> spoil; };
  const Case cases[] = {
      {"no destination", [](DeviceChoice& c) { c.destination = ""; }},
      {"destination of 10", [](DeviceChoice& c) { c.destination = "Impresoras"; }},
      {"no copies", [](DeviceChoice& c) { c.copies = 0; }},
      {"too many copies", [](DeviceChoice& c) { c.copies = 1000; }},
      {"base of 61", [](DeviceChoice& c) { c.outputBase = "/" + std::string(60, 'a'); }},
      {"base outside Windows-1252", [](DeviceChoice& c) { c.outputBase = "/tmp/отчёт"; }},
      {"printer of 31", [](DeviceChoice& c) { c.printer = std::string(31, 'p'); }},
      {"generic printer of 31", [](DeviceChoice& c) { c.genericPrinter = std::string(31, 'g'); }},
      {"typeface of 21", [](DeviceChoice& c) { c.font = std::string(21, 'f') + ",10"; }},
      {"font without size", [](DeviceChoice& c) { c.font = "Arial"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceChoice choice;
    choice.outputBase = "/tmp/ok";
    c.spoil(choice);
    // The same choice goes through three routes: the check alone, the direct store, and O_GETDEV.
    // The first two must give the same message, so that what the dialog or a caller reports does
    // not depend on the route.
    const payroll::DeviceOutcome checked = payroll::checkDeviceChoice(choice);
    EXPECT_TRUE(checked.refused());
    EXPECT_FALSE(checked.message.empty());
    const payroll::DeviceOutcome applied = payroll::applyDeviceChoice(choice);
    EXPECT_TRUE(applied.refused());
    EXPECT_EQ(applied.message, checked.message);
    EXPECT_EQ(SYF.TMPFILE.str(), "/tmp/anterior");  // untouched

    payroll::setBatchDevice(choice);
    // Created after the two direct calls, just before O_GETDEV, so the text collected belongs to
    // that call.
    const rt::ThreadMessages said;
    payroll::O_GETDEV();
    EXPECT_FALSE(said.text().empty());
    EXPECT_TRUE(SYF.PROCESO.blank());
  }
  // The accepted side of the same limits: 9 characters of destination, 999 copies, a base of 1 +
  // 59 = 60 and a printer of 30. If a limit tightened by one, this choice would be refused.
  DeviceChoice longest;
  longest.destination = "metafile9";
  longest.copies = 999;
  longest.outputBase = "/" + std::string(59, 'a');
  longest.printer = std::string(30, 'p');
  EXPECT_TRUE(payroll::checkDeviceChoice(longest).ok());
  const payroll::DeviceOutcome stored = payroll::applyDeviceChoice(longest);
  EXPECT_TRUE(stored.ok());
  EXPECT_EQ(stored.message, "");
  EXPECT_EQ(SYF.TMPFILE.str(), longest.outputBase);
}

// Its case decides what the statement does with it, so it is kept.
TEST_F(DeviceSettings, DestinationIsStoredAsGiven) {
  // The spellings include lower case, upper case and a name that is none of the usual three. A
  // destination is not matched against a list, so "Fax" is stored and counts as chosen.
  for (const char* destination : {"disco", "METAFILE", "Impresora", "Fax"}) {
    DeviceChoice c;
    c.destination = destination;
    c.outputBase = "/tmp/x";
    payroll::setBatchDevice(c);
    payroll::O_GETDEV();
    EXPECT_EQ(SYF.DESTINO.str(), destination);
    EXPECT_FALSE(SYF.PROCESO.blank());
  }
}

// The text is family, whole points, then optional flags. Blanks around a part are dropped, and
// flags may come in either order and in capitals. A missing family or size, zero points, a
// fraction or an unknown flag gives no font at all, not a partial one.
TEST(FontText, ParsesFamilyPointsAndFlags) {
  using payroll::FontChoice;
  struct Case { const char* text; std::optional<FontChoice> font; };
  const Case cases[] = {
      {"Arial,10", FontChoice{"Arial", 10, false, false}},
      {"Liberation Sans, 12 ,Bold", FontChoice{"Liberation Sans", 12, true, false}},
      {"Times,9,italic,bold", FontChoice{"Times", 9, true, true}},
      {"Arial", std::nullopt},
      {",10", std::nullopt},
      {"Arial,0", std::nullopt},
      {"Arial,10.5", std::nullopt},
      {"Arial,ten", std::nullopt},
      {"Arial,10,underlined", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payroll::parseFont(c.text), c.font) << c.text;
    if (c.font) {
      // Compares parsed fonts, not texts: "Liberation Sans, 12 ,Bold" need not come back with its
      // blanks and capital, but it must still mean the same font.
      EXPECT_EQ(payroll::parseFont(payroll::fontText(*c.font)), c.font) << c.text;
    }
  }
}

// The dialog, driven through its widgets.
struct Dialog : DeviceSettings {
  // The base SetUp must come first, since it switches interactive off; in the other order O_GETDEV
  // would open no dialog. The inherited TearDown switches it off again.
  void SetUp() override {
    DeviceSettings::SetUp();
    rt::setInteractive(true);
  }
  // Finds a button by its standard role, so the tests do not depend on its caption or language.
  static QPushButton* button(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    return dialog->findChild<QDialogButtonBox*>()->button(which);
  }
};

TEST_F(Dialog, OkFillsTheSettingsFromTheWidgets) {
  QString title;
  // The handler is registered before O_GETDEV, which does not return until the modal dialog
  // closes. Results needed afterwards are copied to locals because the dialog is gone by then.
  whenModalShown([&](QWidget* w) {
    auto* d = qobject_cast<payroll::DeviceDialog*>(w);
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    d->findChild<QComboBox*>("destination")->setCurrentText("MetaFile");
    auto* copies = d->findChild<QSpinBox*>("copies");
    // The box opens with the earlier 7 copies. Without the selection the typed 4 would join it as
    // 47 or 74 instead of replacing it.
    copies->selectAll();
    QTest::keyClicks(copies, "4");
    auto* base = d->findChild<QLineEdit*>("outputBase");
    // Drops "/tmp/anterior", which the field opened with, so the typed path is not added to it.
    base->clear();
    QTest::keyClicks(base, "/tmp/lnstm-prueba/est");
    QTest::keyClick(d->findChild<QCheckBox*>("landscape"), Qt::Key_Space);
    // Hands the font over directly, which avoids driving a second modal window. The last argument
    // is italic, so the style expected below is 400 + 4096 = 4496.
    d->setChosenFont(QFont("Liberation Mono", 11, QFont::Normal, true));
    QTest::mouseClick(button(d, QDialogButtonBox::Ok), Qt::LeftButton);
  });
  payroll::O_GETDEV();

  EXPECT_EQ(title, QStringLiteral("Dispositivo de salida"));
  EXPECT_EQ(SYF.PROCESO.str(), "Impresion de Libranzas");
  EXPECT_EQ(SYF.DESTINO.str(), "MetaFile");
  EXPECT_EQ(SYF.NCOPIAS, 4);
  EXPECT_EQ(SYF.TMPFILE.str(), "/tmp/lnstm-prueba/est");
  EXPECT_EQ(SYF.LANDSCAPE, 0);  // it opened checked, from the last choice
  EXPECT_EQ(SYF.SLCFONT, 1);
  EXPECT_EQ(SYF.TYPEFACE.str(), "Liberation Mono");
  EXPECT_EQ(SYF.FONTSIZE, 11);
  EXPECT_EQ(SYF.FONTSTYLE, 400 | 0x1000);
  // The two names are compared with each other, not with a fixed text, because the printers
  // offered depend on the machine.
  EXPECT_EQ(rt::printer().deviceName, SYF.SAVPRINTER.str());
}

// Checks the way back from settings to choice. The font text is rebuilt from three settings:
// "Courier", 30 and weight 700 become "Courier,30,bold".
TEST_F(Dialog, OpensWithTheLastChoice) {
  DeviceChoice seen;
  whenModalShown([&](QWidget* w) {
    auto* d = qobject_cast<payroll::DeviceDialog*>(w);
    ASSERT_NE(d, nullptr);
    seen = d->choice();
    QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  payroll::O_GETDEV();
  EXPECT_EQ(seen.destination, "Disco");
  EXPECT_EQ(seen.copies, 7);
  EXPECT_EQ(seen.outputBase, "/tmp/anterior");
  EXPECT_EQ(seen.font, std::optional<std::string>("Courier,30,bold"));
  EXPECT_TRUE(seen.landscape);
}

TEST_F(Dialog, CancelLeavesProcesoBlank) {
  // Escape must count as Cancel: nothing is written to the settings except the blank PROCESO.
  whenModalShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  payroll::O_GETDEV();
  EXPECT_TRUE(SYF.PROCESO.blank());
  EXPECT_EQ(SYF.TMPFILE.str(), "/tmp/anterior");
}

// The refusal happens inside the dialog, so the user can correct the path. Visibility and reason
// are read between the two clicks; the final Cancel is needed for O_GETDEV to return.
TEST_F(Dialog, OkWithABaseTooLongStaysOpenAndSaysWhy) {
  bool stayedOpen = false;
  QString reason;
  whenModalShown([&](QWidget* w) {
    auto* d = qobject_cast<payroll::DeviceDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("outputBase")->setText(QString(70, 'x'));
    QTest::mouseClick(button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    stayedOpen = d->isVisible();
    reason = d->findChild<QLabel*>("error")->text();
    QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  payroll::O_GETDEV();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(reason.contains(QStringLiteral("60")));
  EXPECT_TRUE(SYF.PROCESO.blank());
}

}  // namespace

namespace {

// The path the files will really have: what the field holds, not a grey
// placeholder over an empty field.
TEST_F(Dialog, ShowsTheRealOutputPathForEachDestination) {
  struct Case {
    const char* destination;
    std::string shown;
  };
  const std::string folder = home.path().toStdString() + "/lnstm";
  // An empty destination takes the form without ".pdf", like "MetaFile"; "Disco" is the one that
  // adds it.
  const Case cases[] = {{"Disco", folder + "/estado.pdf"}, {"MetaFile", folder + "/estado"}, {"", folder + "/estado"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    SYF.DESTINO = c.destination;
    SYF.TMPFILE.clear();
    // The dialog is never shown: the path has to be in the field once it is constructed, and
    // choice() must return that same text.
    payroll::DeviceDialog dialog(payroll::choiceFromSettings(SYF));
    auto* base = dialog.findChild<QLineEdit*>("outputBase");
    EXPECT_EQ(base->text().toStdString(), c.shown);
    EXPECT_TRUE(base->placeholderText().isEmpty());
    EXPECT_EQ(dialog.choice().outputBase, c.shown);
  }
}

// "Disco" writes one PDF file, "MetaFile" numbered files beside a base: the
// path changes form with the destination, and keeps its folder and name.
TEST_F(Dialog, TheOutputPathFollowsTheDestination) {
  payroll::DeviceChoice initial;
  initial.outputBase = "/tmp/salidas/estado";
  payroll::DeviceDialog dialog(initial);
  auto* destination = dialog.findChild<QComboBox*>("destination");
  auto* base = dialog.findChild<QLineEdit*>("outputBase");
  struct Step {
    const char* destination;
    const char* typed;  // nullptr: the path is left as it is
    const char* shown;
  };
  // The steps build on each other, each starting from the path the previous one left. "Impresora"
  // keeps the ".pdf" as it stands, "MetaFile" removes it, and "Informe.PDF" shows that the ending
  // is recognised in capitals, neither doubled nor rewritten.
  const Step steps[] = {
      {"Disco", nullptr, "/tmp/salidas/estado.pdf"},  {"Impresora", nullptr, "/tmp/salidas/estado.pdf"},
      {"MetaFile", nullptr, "/tmp/salidas/estado"},   {"MetaFile", "/tmp/otra/base", "/tmp/otra/base"},
      {"Disco", nullptr, "/tmp/otra/base.pdf"},       {"Disco", "/tmp/otra/Informe.PDF", "/tmp/otra/Informe.PDF"},
      {"MetaFile", nullptr, "/tmp/otra/Informe"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.destination) + (s.typed ? std::string(" typed ") + s.typed : ""));
    destination->setCurrentText(s.destination);
    // Typed after the destination is set, so the text is judged as the user left it and is
    // converted only by a later step.
    if (s.typed) base->setText(s.typed);
    EXPECT_EQ(base->text().toStdString(), s.shown);
  }
}

// The chooser offers PDF files for "Disco" and opens in the folder of the
// path the field holds (the nearest one there is when it is missing).
TEST_F(Dialog, TheFileChooserOffersPdfForDiscoAndOpensInTheTargetsFolder) {
  QTemporaryDir dir;
  // Creates "estados" alone. For "falta/aun/e.pdf" both folders are missing, so the chooser climbs
  // two levels to the temporary folder. The default case likewise opens in the home, where "lnstm"
  // does not exist yet.
  ASSERT_TRUE(QDir(dir.path()).mkpath("estados"));
  struct Case {
    const char* what;
    std::string destination, current;
    QString folder, name;
    bool pdf;
  };
  const Case cases[] = {
      {"Disco", "Disco", dir.filePath("estados/mayo.pdf").toStdString(), dir.filePath("estados"), "mayo.pdf", true},
      {"MetaFile", "MetaFile", dir.filePath("estados/mayo").toStdString(), dir.filePath("estados"), "mayo", false},
      {"missing folder", "Disco", dir.filePath("falta/aun/e.pdf").toStdString(), dir.path(), "e.pdf", true},
      {"default", "Disco", "", home.path(), "estado.pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto chooser = payroll::outputFileDialog(c.destination, c.current);
    EXPECT_EQ(QDir(chooser->directory()).absolutePath(), QDir(c.folder).absolutePath());
    EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
    const QStringList filters = chooser->nameFilters();
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters.first().contains("*.pdf"), c.pdf) << filters.join(";").toStdString();
    // This suffix is what makes Qt complete a name typed without an extension; for "MetaFile" it
    // must stay empty or the base would gain one.
    EXPECT_EQ(chooser->defaultSuffix(), c.pdf ? QStringLiteral("pdf") : QString());
    // "fileNameEdit" is the object name inside Qt's own file dialog, so this lookup needs the
    // chooser to be Qt's widget and not the platform's native one.
    EXPECT_EQ(chooser->findChild<QLineEdit*>("fileNameEdit")->text(), c.name);
  }
}

// Chosen through the chooser, a name typed without ".pdf" gets it for "Disco".
TEST_F(Dialog, ANameTypedInTheChooserBecomesThePdfFile) {
  // Follows a name from the chooser back to the field: "junio" replaces "estado", keeps the folder
  // and arrives as "junio.pdf".
  QTemporaryDir dir;
  payroll::DeviceChoice initial;
  initial.destination = "Disco";
  initial.outputBase = dir.filePath("estado.pdf").toStdString();
  payroll::DeviceDialog dialog(initial);
  QString chooserTitle;
  whenModalShown([&](QWidget* w) {
    auto* chooser = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(chooser, nullptr);
    chooserTitle = chooser->windowTitle();
    chooser->findChild<QLineEdit*>("fileNameEdit")->setText("junio");
    QTest::keyClick(chooser->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
  });
  // The click opens the chooser modally and returns once it closes, so the handler has to be in
  // place already and the field can be read straight after.
  QTest::mouseClick(dialog.findChild<QToolButton*>("browse"), Qt::LeftButton);
  EXPECT_EQ(chooserTitle, QStringLiteral("Archivo PDF de salida"));
  EXPECT_EQ(dialog.findChild<QLineEdit*>("outputBase")->text(), dir.filePath("junio.pdf"));
}

}  // namespace
