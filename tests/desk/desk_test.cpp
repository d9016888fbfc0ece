// The desk as a clerk uses it, driven through its window under the
// offscreen platform: an employee found by a partial name typed without
// accents, a loan's statement printed from the keyboard, the outcome told
// in the status line, several statements produced into a folder, and a
// database that cannot be opened.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <set>
#include <utility>

#include "programs/desk/desk_dialogs.h"
#include "payroll/print_setup/device_dialog.h"
#include "runtime/preview/preview_dialog.h"
#include "programs/settings/user_settings.h"
#include "runtime/text/codepage.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/cups_server.h"
#include "tests/support/modal.h"

namespace {

using namespace desktest;
using app::CallOutcome;

class Desk : public ::testing::Test {
 protected:
  std::string status(const app::DeskWindow& desk) const { return desk.statusText().toStdString(); }
  std::string shownCodes(const app::DeskWindow& desk) const {
    QStringList codes;
    const QAbstractItemModel* m = child<QTableView>(&desk, "employees")->model();
    for (int row = 0; row < m->rowCount(); ++row) codes << m->index(row, 0).data().toString();
    return codes.join(u',').toStdString();
  }
  QStringList shownLoans(const app::DeskWindow& desk) const {
    QStringList loans;
    const QAbstractItemModel* m = child<QTableView>(&desk, "loans")->model();
    for (int row = 0; row < m->rowCount(); ++row) loans << m->index(row, 1).data().toString();
    return loans;
  }

  SettingsFolder config;
  BatchAnswers answers;
  DemoDatabase demo;
  QTemporaryDir out;
};

TEST_F(Desk, APartialNameWithoutAccentsFindsTheEmployeeAndEnterPrintsTheLoan) {
  app::UserSettings settings;
  settings.company = "Compañía Ñandú S.A.";
  settings.user = "mgarcia";
  ASSERT_TRUE(app::saveUserSettings(settings));
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  BatchAnswers::exportPagesTo(out.filePath("estado"));

  // Ctrl+F, the name typed as a clerk types it, then Enter down to the loan.
  QTest::keyClick(desk.get(), Qt::Key_F, Qt::ControlModifier);
  auto* search = child<QLineEdit>(desk.get(), "search");
  ASSERT_TRUE(search->hasFocus());
  QTest::keyClicks(search, "munoz pe");
  EXPECT_EQ(shownCodes(*desk), "1001");
  EXPECT_EQ(shownLoans(*desk), QStringList{"P-2021-001"});
  const QAbstractItemModel* loans = child<QTableView>(desk.get(), "loans")->model();
  EXPECT_EQ(loans->index(0, 3).data().toString(), "Libre inversión");  // the class's description
  EXPECT_EQ(loans->index(0, 4).data().toString(), "3,000,000");
  EXPECT_EQ(loans->index(0, 6).data().toString(), "15.02.2021");
  EXPECT_EQ(loans->index(0, 8).data().toString(), "2,400,000");  // debt less paid

  QTest::keyClick(search, Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), child<QTableView>(desk.get(), "loans"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  const std::string exported = "Estado del préstamo P-2021-001 del empleado 1001: páginas exportadas en " +
                               out.filePath("estado001.wmf… con el índice ").toStdString() +
                               out.filePath("estado.wsy; la vista previa se cerró sin imprimir.").toStdString();
  EXPECT_EQ(status(*desk), exported);
  // Passing over a menu entry (its empty status tip) does not wipe it.
  QStatusTipEvent hover{QString()};
  QApplication::sendEvent(desk.get(), &hover);
  EXPECT_EQ(status(*desk), exported);
  EXPECT_TRUE(QFile::exists(out.filePath("estado001.wmf")));
  EXPECT_TRUE(QFile::exists(out.filePath("estado.wsy")));
  EXPECT_EQ(rt::toUtf8(payroll::GLO.EMPRESA.view()), "Compañía Ñandú S.A.");
  EXPECT_EQ(payroll::GLO.USUARIO.str(), "mgarcia");
  // The statement's connection is closed again; the lists still read.
  EXPECT_FALSE(data::isOpen());
  search->clear();
  EXPECT_EQ(child<QTableView>(desk.get(), "employees")->model()->rowCount(), 12);
}

// The desk tells what the call left in GlobalResponse and GlobalFault, with
// what the call showed.
TEST_F(Desk, TheStatusLineTellsEachOutcomeWithItsMessage) {
  const struct {
    std::uint8_t response;
    payroll::CallFault fault;
    const char* shown;  // Windows-1252
    const char* expected;
  } cases[] = {
      {1, payroll::CallFault::None, nullptr, ": impreso en la impresora predeterminada del sistema."},
      {2, payroll::CallFault::None, "No existe la clase de pr\xE9stamo LIBR",
       ": terminó antes de producirse: No existe la clase de préstamo LIBR"},
      {2, payroll::CallFault::None, nullptr, ": terminó antes de producirse."},
      {1, payroll::CallFault::Output, "No se puede escribir el archivo /x/estado.pdf",
       ": se produjo, pero falló su salida: No se puede escribir el archivo /x/estado.pdf"},
      {2, payroll::CallFault::Data, "Error de acceso a la base de datos",
       ": terminó por una falla de la base de datos: Error de acceso a la base de datos"},
      {1, payroll::CallFault::None, "Error en la sentencia SQL",
       ": impreso en la impresora predeterminada del sistema. Avisos: Error en la sentencia SQL"},
  };
  for (const auto& c : cases) {
    const auto desk = shownDesk([&c] {
      if (c.shown) rt::messageBox(c.shown);
      payroll::GlobalResponse = c.response;
      payroll::GlobalFault = c.fault;
      const auto lock = payroll::lockGlobals();
      payroll::SYF.DESTINO = "Impresora";
      payroll::SYF.SAVPRINTER.clear();
      payroll::GlobalFigures.printed = true;
    });
    ASSERT_TRUE(desk->openDatabase(demo.target()));
    child<QLineEdit>(desk.get(), "search")->setText("1004");
    desk->printCurrentLoan();
    EXPECT_EQ(status(*desk), std::string("Estado del préstamo P-2022-002 del empleado 1004") + c.expected);
  }
}

// What happens to the database between listing a loan and printing it:
// a loan gone is told as such, a failing database as a failure; the module
// is not called either way.
TEST_F(Desk, ADatabaseChangedSinceTheListIsToldAndTheModuleIsNotCalled) {
  const struct {
    const char* damage;
    const char* expected;
  } cases[] = {
      {"DELETE FROM MSP WHERE EMPLEADO = '1001'",
       "no se produjo: no existe el préstamo P-2021-001 del empleado 1001 en la base de datos"},
      {"DROP TABLE MAM", "terminó por una falla de la base de datos: "},
  };
  for (const auto& c : cases) {
    const DemoDatabase db;
    bool called = false;
    const auto desk = shownDesk([&called] { called = true; });
    ASSERT_TRUE(desk->openDatabase(db.target()));
    child<QLineEdit>(desk.get(), "search")->setText("munoz");
    db.execute(c.damage);

    desk->printCurrentLoan();

    EXPECT_FALSE(called) << c.damage;
    EXPECT_TRUE(status(*desk).starts_with(std::string("Estado del préstamo P-2021-001 del empleado 1001: ") +
                                          c.expected))
        << status(*desk);
  }
}

// Three loans of one employee, one whose number needs making safe for a
// file name, produced in each form; the files are there and the result
// list says so.
TEST_F(Desk, ThreeSelectedLoansAreProducedIntoAFolder) {
  demo.addLoanLike("1001", "P-2021-001", "P-2024-010");
  demo.addLoanLike("1001", "P-2021-001", "P/2024 011");
  const struct {
    app::bulk::BatchFormat format;
    QStringList files;
  } cases[] = {
      {app::bulk::BatchFormat::Pdf, {"1001_P-2021-001.pdf", "1001_P-2024-010.pdf", "1001_P_2024_011.pdf"}},
      {app::bulk::BatchFormat::PageImages,
       {"1001_P-2021-001/estado.wsy", "1001_P-2024-010/estado.wsy", "1001_P_2024_011/estado.wsy"}},
  };
  for (const auto& c : cases) {
    const QString folder = out.filePath(c.format == app::bulk::BatchFormat::Pdf ? "pdf" : "paginas");
    const auto desk = shownDesk();
    ASSERT_TRUE(desk->openDatabase(demo.target()));
    QTest::keyClicks(child<QLineEdit>(desk.get(), "search"), "MUÑOZ");
    ASSERT_EQ(shownLoans(*desk), (QStringList{"P-2021-001", "P-2024-010", "P/2024 011"}));
    auto* loans = child<QTableView>(desk.get(), "loans");
    loans->setFocus();
    QTest::keyClick(loans, Qt::Key_A, Qt::ControlModifier);

    lnstm::test::whenModalShown([&](QWidget* w) {
      auto* ask = qobject_cast<app::ProduceDialog*>(w);
      ASSERT_NE(ask, nullptr);
      auto* path = child<QLineEdit>(ask, "folder");
      path->clear();
      QTest::keyClicks(path, folder);
      auto* format = child<QComboBox>(ask, "format");
      format->setCurrentIndex(format->findData(static_cast<int>(c.format)));
      QTest::mouseClick(ask->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::keyClick(desk.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);

    ASSERT_EQ(desk->lastResults().size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const app::BatchResult& r = desk->lastResults()[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.outcome, CallOutcome::Produced) << r.message.toStdString();
      EXPECT_EQ(r.file, QDir(folder).filePath(c.files[i]));
      QFile file(r.file);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.file.toStdString();
      // Each file holds its own loan's statement.
      if (c.format == app::bulk::BatchFormat::Pdf) {
        const std::string text = lnstm::test::runTool({"pdftotext", r.file.toStdString(), "-"});
        EXPECT_NE(text.find(r.item.loan.toStdString()), std::string::npos) << r.file.toStdString();
      } else {
        EXPECT_TRUE(file.readLine().startsWith("#REPORT"));
      }
    }
    auto* table = child<QTableWidget>(desk.get(), "resultTable");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, app::ResultsDialog::LoanColumn)->text(), "P/2024 011");
    EXPECT_EQ(table->item(2, app::ResultsDialog::OutcomeColumn)->text(), "Producido");
    EXPECT_EQ(table->item(2, app::ResultsDialog::FileColumn)->text(), QDir(folder).filePath(c.files[2]));
    EXPECT_EQ(status(*desk), QStringLiteral("3 de 3 estados producidos en %1.").arg(folder).toStdString());
  }
}

// "Todo lo encontrado": every loan of every employee the search shows, one
// of them broken; cancelling during the second leaves the third untried.
TEST_F(Desk, EverythingFoundIsProducedAndCancellingStopsBetweenStatements) {
  demo.execute("UPDATE EMP SET TIPO_NOM = 'NONE' WHERE CODE = '1003'");  // no such payroll type
  int calls = 0;
  app::DeskWindow* window = nullptr;
  const auto desk = shownDesk([&] {
    lnstm::runStatement();
    if (++calls == 2) window->findChild<QProgressDialog*>("progress")->cancel();
  });
  window = desk.get();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  // García Márquez, Ibáñez Núñez, Rodríguez Ortiz have loans; Gómez,
  // Hernández, Pérez and Ramírez have none.
  child<QLineEdit>(desk.get(), "search")->setText("EZ");
  EXPECT_EQ(shownCodes(*desk), "1004,1008,1009,1003,1007,1011,1005");
  lnstm::test::whenModalShown([&](QWidget* w) {
    child<QLineEdit>(w, "folder")->setText(out.path());
    QTest::mouseClick(w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  desk->findChild<QAction*>("produceFound")->trigger();

  ASSERT_EQ(desk->lastResults().size(), 3u);
  const app::BatchResult& first = desk->lastResults()[0];
  const app::BatchResult& broken = desk->lastResults()[1];
  const app::BatchResult& untried = desk->lastResults()[2];
  EXPECT_EQ(first.item.employee, "1004");
  EXPECT_EQ(first.outcome, CallOutcome::Produced);
  EXPECT_EQ(first.file, out.filePath("1004_P-2022-002.pdf"));
  EXPECT_EQ(broken.item.employee, "1003");
  EXPECT_EQ(broken.outcome, CallOutcome::EndedEarly);
  EXPECT_EQ(broken.message, "Tipo de nomina no localizado");
  EXPECT_TRUE(broken.file.isEmpty());
  EXPECT_EQ(untried.item.employee, "1005");
  EXPECT_EQ(untried.outcome, CallOutcome::Cancelled);
  EXPECT_FALSE(QFile::exists(out.filePath("1005_P-2023-001.pdf")));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(status(*desk),
            QStringLiteral("1 de 3 estados producidos en %1. Cancelado por el usuario.").arg(out.path()).toStdString());
}

TEST_F(Desk, ADatabaseThatCannotBeOpenedIsToldAndNothingIsCreated) {
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  const QString missing = out.filePath("no-existe.sqlite");
  QFile notADatabase(out.filePath("texto.sqlite"));
  ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
  notADatabase.write("esto no es una base de datos\n");
  notADatabase.close();

  for (const QString& target : {missing, notADatabase.fileName(), QStringLiteral("postgresql://ana:secreto@h/n"),
                                QStringLiteral("mysql://ana:secreto@h/n"), QStringLiteral("odbc:DSN=nomina;PWD=secreto"),
                                QStringLiteral("odbc:Driver={x};Server=h;Password=secreto;Database=n")}) {
    EXPECT_FALSE(desk->openDatabase(target));
    EXPECT_TRUE(status(*desk).starts_with("No se abrió la base de datos")) << status(*desk);
    EXPECT_EQ(status(*desk).find("secreto"), std::string::npos);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_FALSE(box->text().contains("secreto")) << box->text().toStdString();
    box->close();
  }
  EXPECT_FALSE(QFile::exists(missing));
  // The database open before stays open, and only it is remembered.
  EXPECT_EQ(child<QTableView>(desk.get(), "employees")->model()->rowCount(), 12);
  EXPECT_EQ(app::loadUserSettings().recentDatabases, std::vector<std::string>{demo.target().toStdString()});
}

// Every menu entry has a mnemonic of its own in its menu.
TEST_F(Desk, EveryMenuEntryIsReachableFromTheKeyboard) {
  const auto desk = shownDesk();
  std::set<QChar> menuKeys;
  for (QAction* menu : desk->menuBar()->actions()) {
    const QString title = menu->text();
    ASSERT_TRUE(title.contains(u'&')) << title.toStdString();
    EXPECT_TRUE(menuKeys.insert(title.at(title.indexOf(u'&') + 1).toLower()).second) << title.toStdString();
    std::set<QChar> keys;
    for (QAction* entry : menu->menu()->actions()) {
      if (entry->isSeparator()) continue;
      const QString text = entry->text();
      ASSERT_TRUE(text.contains(u'&')) << text.toStdString();
      EXPECT_TRUE(keys.insert(text.at(text.indexOf(u'&') + 1).toLower()).second) << text.toStdString();
    }
  }
}

// At the desktop: the module's own windows as `lnstm print` shows them,
// the device dialog opening on the user's default folder, and a message
// box the statement shows told again in the status line.
TEST_F(Desk, AtTheDesktopTheModulesWindowsOpenAndItsMessagesAreTold) {
  app::UserSettings settings;
  settings.outputFolder = out.filePath("estados").toStdString();
  ASSERT_TRUE(app::saveUserSettings(settings));
  payroll::clearBatchDevice();
  rt::setInteractive(true);
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("garcia");

  QString offered, offeredFor;
  bool previewSeen = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* device = qobject_cast<payroll::DeviceDialog*>(modal)) {
      offered = child<QLineEdit>(device, "outputBase")->text();
      offeredFor = child<QComboBox>(device, "destination")->currentText();
      child<QComboBox>(device, "destination")->setCurrentText("MetaFile");
      QTest::mouseClick(device->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    } else if (auto* preview = qobject_cast<rt::PreviewDialog*>(modal)) {
      previewSeen = true;
      QTest::keyClick(preview, Qt::Key_Escape);
    }
  });
  user.start(20);
  QTest::keyClick(desk.get(), Qt::Key_P, Qt::ControlModifier);
  user.stop();

  // The loan's own name, in the form of the destination the dialog opened on.
  EXPECT_EQ(offered, out.filePath(offeredFor == "Disco" ? "estados/1004_P-2022-002.pdf" : "estados/1004_P-2022-002/estado"))
      << offered.toStdString();
  EXPECT_TRUE(previewSeen);
  EXPECT_TRUE(QFile::exists(out.filePath("estados/1004_P-2022-002/estado.wsy")));
  EXPECT_EQ(status(*desk), "Estado del préstamo P-2022-002 del empleado 1004: páginas exportadas en " +
                               out.filePath("estados/1004_P-2022-002/estado001.wmf… con el índice ").toStdString() +
                               out.filePath("estados/1004_P-2022-002/estado.wsy; la vista previa se cerró sin imprimir.").toStdString());

  // A statement that ends with a message box: the user closes it, the
  // status line keeps what it said.
  demo.execute("DELETE FROM TNM");
  lnstm::test::whenModalShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  desk->printCurrentLoan();
  EXPECT_EQ(status(*desk), "Estado del préstamo P-2022-002 del empleado 1004: terminó antes de producirse: "
                           "Tipo de nomina no localizado");
}

}  // namespace
