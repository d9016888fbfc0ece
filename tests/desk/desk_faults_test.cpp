// The desk under faults: texts of the database and file names holding
// markup, shown as typed in the module's message boxes and the desk's
// warnings and status line; bidirectional controls in codes shown as they
// are held; a FIFO given as the database; a PostgreSQL server restarted and
// then stopped under an open desk; a read that fails, never shown as an
// empty list; a SQLite file replaced or removed under the desk; and the
// folder of a run of statements removed while it runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <filesystem>
#include <memory>

#include "programs/desk/batch_production.h"
#include "programs/desk/desk_dialogs.h"
#include "programs/desk/desk_models.h"
#include "runtime/text/codepage.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/modal.h"
#include "tests/support/postgres_server.h"

namespace {

using namespace desktest;
using app::CallOutcome;
namespace fs = std::filesystem;

class DeskFaults : public ::testing::Test {
 protected:
  std::string status(const app::DeskWindow& desk) const { return desk.statusText().toStdString(); }
  QString shown(const app::DeskWindow& desk, const char* list, int row, int column) const {
    return child<QTableView>(&desk, list)->model()->index(row, column).data().toString();
  }
  int rows(const app::DeskWindow& desk, const char* list) const {
    return child<QTableView>(&desk, list)->model()->rowCount();
  }
  std::string loanCount(const app::DeskWindow& desk) const {
    return child<QLabel>(&desk, "loanCount")->text().toStdString();
  }

  SettingsFolder config;
  BatchAnswers answers;
  DemoDatabase demo;
  QTemporaryDir out;
};

// A box's text as the user sees it: plain, the markup as typed.
void expectPlainText(QMessageBox* box, const QString& markup) {
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(label->text().contains(markup)) << label->text().toStdString();
}

TEST_F(DeskFaults, MarkupFromTheDatabaseOrAFileNameIsShownAsTyped) {
  const QString image = QStringLiteral("<img src=/usr/share/pixmaps/debian-logo.png><h1>GRANDE</h1>");
  // The module's message box, as a failing value shows it.
  rt::setInteractive(true);
  for (const QString& text : {QStringLiteral("Valor no valido en la tabla MSP: ") + image, QStringLiteral("<b>x</b>")}) {
    lnstm::test::whenModalShown([&](QWidget* w) {
      expectPlainText(qobject_cast<QMessageBox*>(w), text);
      w->close();
    });
    rt::messageBox(rt::fromUtf8(text.toStdString()));
  }
  rt::setInteractive(false);

  // The desk's warning and status line over a file whose name is markup.
  const QString named = out.filePath(QStringLiteral("<h1>x.sqlite"));
  QFile notADatabase(named);
  ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
  notADatabase.write("no es una base de datos\n");
  notADatabase.close();
  const auto desk = shownDesk();
  EXPECT_FALSE(desk->openDatabase(named));
  expectPlainText(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), QStringLiteral("<h1>x.sqlite"));
  QApplication::activeModalWidget()->close();
  auto* line = child<QLabel>(desk.get(), "statusLine");
  EXPECT_EQ(line->textFormat(), Qt::PlainText);

  // A code that is markup, listed and told in the status line as typed.
  demo.execute("UPDATE MSP SET N_PRESTAMO = '<b>x</b>' WHERE N_PRESTAMO = 'P-2021-001'");
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  EXPECT_EQ(shown(*desk, "loans", 0, 1), "<b>x</b>");
  BatchAnswers::exportPagesTo(out.filePath("estado"));
  desk->printCurrentLoan();
  EXPECT_NE(status(*desk).find("<b>x</b>"), std::string::npos) << status(*desk);
}

TEST_F(DeskFaults, BidirectionalControlsInCodesAreShownAsTheyAreHeld) {
  const QString held = QStringLiteral("R\u202E21");
  demo.execute("UPDATE MSP SET N_PRESTAMO = '" + held.toStdString() + "' WHERE N_PRESTAMO = 'P-2021-001'");
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  ASSERT_EQ(rows(*desk, "loans"), 1);
  EXPECT_EQ(shown(*desk, "loans", 0, 1), "R<U+202E>21");
  const struct {
    const char* held;
    const char* shown;
  } cases[] = {{"R\u202E21", "R<U+202E>21"},       {"\u2067abc\u2069", "<U+2067>abc<U+2069>"},
               {"a\u200Fb", "a<U+200F>b"},          {"Muñoz Peña", "Muñoz Peña"}};
  for (const auto& c : cases) EXPECT_EQ(app::visibleText(QString::fromUtf8(c.held)), QString::fromUtf8(c.shown));
}

TEST_F(DeskFaults, AFifoGivenAsTheDatabaseIsRefusedAtOnce) {
  const QString fifo = out.filePath(QStringLiteral("nomina.sqlite"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const auto desk = shownDesk();
  EXPECT_FALSE(desk->openDatabase(fifo));  // returns: nothing waits for a writer
  EXPECT_NE(status(*desk).find("no es un archivo regular"), std::string::npos) << status(*desk);
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
  EXPECT_TRUE(app::refusedDatabaseFile("/dev/null").has_value());
  EXPECT_FALSE(app::refusedDatabaseFile(demo.target().toStdString()).has_value());
}

// A read that fails leaves no list that looks like an answer.
TEST_F(DeskFaults, AFailedReadOfTheLoansIsNoEmptyList) {
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  ASSERT_EQ(loanCount(*desk), "1 préstamo");
  demo.execute("DROP TABLE CMP");  // the loans are listed with their class
  child<QLineEdit>(desk.get(), "search")->setText("1004");
  EXPECT_EQ(rows(*desk, "loans"), 0);
  EXPECT_EQ(loanCount(*desk), "préstamos sin leer");
  EXPECT_NE(status(*desk).find("No se pudo leer los préstamos"), std::string::npos) << status(*desk);
}

// The file under an open desk: replaced by another database (read again,
// and said), removed (the lists go, and the desk says to open it again).
TEST_F(DeskFaults, ASqliteFileReplacedOrRemovedUnderTheDeskIsNoticed) {
  const fs::path file = fs::path(out.filePath("nomina.sqlite").toStdString());
  fs::copy_file(demo.target().toStdString(), file);
  const DemoDatabase other;
  other.execute("DELETE FROM EMP WHERE CODE <> '1001'");
  const fs::path replacement = file.string() + ".nueva";
  fs::copy_file(other.target().toStdString(), replacement);

  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(QString::fromStdString(file.string())));
  ASSERT_EQ(rows(*desk, "employees"), 12);

  fs::rename(replacement, file);
  QTest::keyClick(desk.get(), Qt::Key_F5);
  EXPECT_EQ(rows(*desk, "employees"), 1);
  EXPECT_NE(status(*desk).find("fue reemplazado"), std::string::npos) << status(*desk);

  fs::remove(file);
  QTest::keyClick(desk.get(), Qt::Key_F5);
  EXPECT_EQ(rows(*desk, "employees"), 0);
  EXPECT_NE(status(*desk).find("ya no existe"), std::string::npos) << status(*desk);
  EXPECT_NE(status(*desk).find("ábrala de nuevo"), std::string::npos) << status(*desk);
  EXPECT_FALSE(desk->findChild<QAction*>("refresh")->isEnabled());
  EXPECT_FALSE(desk->findChild<QAction*>("print")->isEnabled());
}

// PostgreSQL restarted under the desk: the next action reads through a new
// connection. Stopped for good: the desk says so and shows no old list.
TEST_F(DeskFaults, AServerRestartedUnderTheDeskIsReconnectedAndOneStoppedIsTold) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  auto server = std::make_unique<lnstm::test::PostgresServer>();
  const std::string target = server->createDatabase("escritorio");
  data::open(target);
  data::createSchema();
  payroll::demo::createDemo();
  data::close();

  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(QString::fromStdString(target)));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  ASSERT_EQ(loanCount(*desk), "1 préstamo");

  server->restart();
  child<QLineEdit>(desk.get(), "search")->setText("1004");
  EXPECT_EQ(loanCount(*desk), "1 préstamo") << status(*desk);
  QTest::keyClick(desk.get(), Qt::Key_F5);
  EXPECT_EQ(status(*desk), "Listas actualizadas: 12 empleados.");

  server.reset();
  QTest::keyClick(desk.get(), Qt::Key_F5);
  EXPECT_EQ(rows(*desk, "employees"), 0);
  EXPECT_NE(status(*desk).find("Se perdió la conexión"), std::string::npos) << status(*desk);
}

// The folder of a run removed after its first statement (and, in the second
// case, made again by someone else): the run stops, says so, and lists no
// file that is not there.
TEST_F(DeskFaults, ARunWhoseFolderDisappearsStopsAndListsOnlyFilesThatExist) {
  demo.addLoanLike("1001", "P-2021-001", "P-2024-010");
  demo.addLoanLike("1001", "P-2021-001", "P-2024-011");
  for (const bool madeAgain : {false, true}) {
    SCOPED_TRACE(madeAgain ? "removed and made again" : "removed");
    const QString folder = out.filePath(madeAgain ? "otra" : "lote");
    int calls = 0;
    const auto desk = shownDesk([&] {
      lnstm::runStatement();
      if (++calls != 1) return;
      fs::remove_all(folder.toStdString());
      if (madeAgain) fs::create_directories(folder.toStdString());
    });
    ASSERT_TRUE(desk->openDatabase(demo.target()));
    child<QLineEdit>(desk.get(), "search")->setText("1001");
    ASSERT_EQ(rows(*desk, "loans"), 3);
    auto* loans = child<QTableView>(desk.get(), "loans");
    loans->setFocus();
    loans->selectAll();
    lnstm::test::whenModalShown([&](QWidget* w) {
      child<QLineEdit>(w, "folder")->setText(folder);
      QTest::mouseClick(w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    desk->produceSelectedLoans();

    ASSERT_EQ(desk->lastResults().size(), 3u);
    EXPECT_EQ(calls, 1) << "no statement after the folder went";
    for (const app::BatchResult& r : desk->lastResults()) {
      EXPECT_TRUE(r.file.isEmpty() || QFile::exists(r.file)) << r.file.toStdString();
      EXPECT_NE(r.outcome, CallOutcome::Produced) << r.item.loan.toStdString();
    }
    EXPECT_TRUE(desk->lastResults()[2].message.contains("desapareció")) << desk->lastResults()[2].message.toStdString();
    EXPECT_NE(status(*desk).find("0 de 3 estados producidos"), std::string::npos) << status(*desk);
    EXPECT_NE(status(*desk).find("La carpeta desapareció"), std::string::npos) << status(*desk);
    if (QWidget* results = desk->findChild<app::ResultsDialog*>()) results->close();
  }
}

}  // namespace
