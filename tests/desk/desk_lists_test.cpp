// The desk's lists and their edges: sorting by a header (amounts and dates
// by their value, and the loan printed still the one shown), the loans'
// context menu, the "Apellidos" column never collapsed, the recent
// databases kept by absolute path and a recent one gone told as such, the
// database's English told in Spanish with the engine's text as detail,
// and every loan of many employees read in one query.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <random>

#include "programs/desk/database_messages.h"
#include "programs/desk/desk_dialogs.h"
#include "programs/desk/desk_models.h"
#include "programs/desk/desk_reader.h"
#include "payroll/print_setup/print_setup.h"
#include "runtime/text/codepage.h"
#include "tests/desk/desk_fixture.h"
#include "tests/support/modal.h"

namespace {

using namespace desktest;

// Drives the desk window over a temporary demo database and checks what its lists, menus, status
// line and message boxes show. The window tests get a desk from shownDesk, open a database, act on
// child widgets found by name, and read the result back from the table models and status text.
// Where a test prints, the statement procedure is replaced by one that records what it was called
// with, taken from the global records. The tests at the end generate many employees and compare
// how the loans are read, one of them by counting SQLite's statements, the other through
// DeskReader with no window.
class DeskLists : public ::testing::Test {
 protected:
  // Goes through the view's own model, so the texts come in the row order the user sees, after any
  // sorting.
  QStringList column(const app::DeskWindow& desk, const char* list, int column) const {
    QStringList values;
    const QAbstractItemModel* m = child<QTableView>(&desk, list)->model();
    for (int row = 0; row < m->rowCount(); ++row) values << m->index(row, column).data().toString();
    return values;
  }
  // A procedure that prints nothing and keeps the loan it was called for.
  app::StatementSession::Procedure keepingTheLoan() {
    // The loan is taken from the global MSP record, which must hold it by the time the procedure
    // is called, and turned from the run time's code page into UTF-8 to compare with the lists.
    // The lambda writes into the fixture, so it must not be called once the test is over.
    return [this] {
      printed = QString::fromStdString(rt::toUtf8(payroll::MSP.N_PRESTAMO.trimmed()));
      payroll::GlobalResponse = 1;
    };
  }

  // Built in this order: the settings path and the run time's batch answers are in place before
  // the demo database is made and before a test opens a window.
  SettingsFolder config;
  BatchAnswers answers;
  DemoDatabase demo;
  QTemporaryDir out;
  QString printed;
};

// The comma groups thousands here: "3,000,000" becomes 3000000. Text that is no number counts as
// 0.
double amountOf(const QString& shown) { return QString(shown).remove(u',').toDouble(); }
QDate dateOf(const QString& shown) { return QDate::fromString(shown, QStringLiteral("dd.MM.yyyy")); }

TEST_F(DeskLists, AHeaderSortsByValueAndTheLoanPrintedIsTheOneShown) {
  const auto desk = shownDesk(keepingTheLoan());
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  auto* employees = child<QTableView>(desk.get(), "employees");
  auto* loans = child<QTableView>(desk.get(), "loans");
  // With every employee selected the list holds loans of several people, enough rows for a sort to
  // move.
  employees->selectAll();
  ASSERT_GE(loans->model()->rowCount(), 4);

  // Amounts as numbers ("900,000" before "3,000,000"), dates as days
  // ("15.02.2021" before "01.03.2022"), both ways.
  const struct {
    int column;
    // Equal neighbours pass as in order, since loans may share an amount or a date.
    std::function<bool(const QString&, const QString&)> inOrder;
  } cases[] = {
      {app::LoanModel::Amount, [](const QString& a, const QString& b) { return amountOf(a) <= amountOf(b); }},
      {app::LoanModel::Balance, [](const QString& a, const QString& b) { return amountOf(a) <= amountOf(b); }},
      {app::LoanModel::FirstInstallment, [](const QString& a, const QString& b) { return dateOf(a) <= dateOf(b); }},
      {app::LoanModel::LoanDate, [](const QString& a, const QString& b) { return dateOf(a) <= dateOf(b); }},
  };
  for (const auto& c : cases) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      loans->sortByColumn(c.column, order);
      QStringList shown = column(*desk, "loans", c.column);
      // A descending list is turned round, so the one ascending comparison serves both directions.
      if (order == Qt::DescendingOrder) std::reverse(shown.begin(), shown.end());
      for (int i = 1; i < shown.size(); ++i)
        EXPECT_TRUE(c.inOrder(shown[i - 1], shown[i])) << c.column << ": " << shown.join(u' ').toStdString();
    }
  }

  // The last row shown, printed from the keyboard, is that row's loan.
  loans->setFocus();
  // The list is still sorted by loan date, descending, from the last pass above. Its last row
  // therefore need not be the last one read, and a row number used without regard to the sort
  // could print another loan.
  loans->selectRow(loans->model()->rowCount() - 1);
  const QString last = column(*desk, "loans", app::LoanModel::Number).last();
  QTest::keyClick(loans, Qt::Key_Return);
  EXPECT_EQ(printed, last);

  // Employees by code, the digits by their value.
  employees->sortByColumn(app::EmployeeModel::Code, Qt::AscendingOrder);
  const QStringList codes = column(*desk, "employees", app::EmployeeModel::Code);
  // Compared as numbers, because as text "999" would come after "1001".
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
    return a.toInt() < b.toInt();
  })) << codes.join(u' ').toStdString();
}

TEST_F(DeskLists, TheLoansContextMenuPrintsTheLoanUnderThePointerAndOpensTheFolder) {
  demo.addLoanLike("1001", "P-2021-001", "P-2024-010");
  const auto desk = shownDesk(keepingTheLoan());
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  auto* loans = child<QTableView>(desk.get(), "loans");
  ASSERT_EQ(loans->model()->rowCount(), 2);

  // Row 1 is the second loan, and the test selects nothing beforehand: the position sent with the
  // signal is what names the row.
  const QPoint second = loans->visualRect(loans->model()->index(1, 1)).center();
  emit loans->customContextMenuRequested(second);
  auto* menu = child<QMenu>(desk.get(), "loanMenu");
  // Reached only because the menu opens without blocking; a menu running its own loop would keep
  // the emit above from returning.
  ASSERT_TRUE(menu->isVisible());
  QStringList offered;
  // A disabled entry would get " (off)" after its name, so the one comparison below checks the
  // entries, their order and that each is enabled.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) offered << a->objectName() + (a->isEnabled() ? "" : " (off)");
  EXPECT_EQ(offered, (QStringList{"print", "preview", "openFolder"}));
  menu->actions().first()->trigger();
  // The action was triggered directly, not by a click in the menu, so the popup is closed by hand.
  menu->hide();
  EXPECT_EQ(printed, "P-2024-010");

  // No statement written yet, in a folder that is not there: said so.
  app::UserSettings settings;
  settings.outputFolder = out.filePath("todavia-no").toStdString();
  // Saved before the second window is made, which is the one expected to name this folder.
  ASSERT_TRUE(app::saveUserSettings(settings));
  {
    // SYF is global and could still hold the file of an earlier statement. The braces give the
    // lock back before the next window is built.
    const auto lock = payroll::lockGlobals();
    payroll::SYF.TMPFILE.clear();
  }
  const auto fresh = shownDesk(keepingTheLoan());
  fresh->findChild<QAction*>("openFolder")->trigger();
  EXPECT_EQ(fresh->statusText(),
            QStringLiteral("La carpeta de salida %1 todavía no existe: se crea al escribir el primer estado.")
                .arg(out.filePath("todavia-no")));
}

// "Vista previa" skips the device dialog (the default printer, no window
// but the preview's) for that statement only; "Imprimir estado" asks again.
TEST_F(DeskLists, ThePreviewGoesToTheDefaultPrinterWithoutTheDeviceDialog) {
  app::UserSettings settings;
  settings.printer = "oficina";
  ASSERT_TRUE(app::saveUserSettings(settings));
  // The fixture turned interaction off; with it off no device dialog would open and the count
  // would prove nothing. The fixture's destructor turns it off again.
  rt::setInteractive(true);
  // Any window that opens meanwhile is the device dialog, abandoned.
  int dialogs = 0;
  // A modal dialog runs its own event loop, in which this timer still fires. Without it the print
  // step would wait for a user forever.
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&dialogs] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      ++dialogs;
      dialog->reject();
    }
  });
  user.start(10);
  // Declared before the desk, whose procedure holds a reference to it, so it outlives the window.
  std::vector<std::string> chosen;  // the printer chosen; "" when the dialog was abandoned
  const auto desk = shownDesk([&chosen] {
    // The global lock is taken only after O_GETDEV returns, so this procedure does not hold it
    // while a dialog waits for its answer.
    payroll::O_GETDEV();
    const auto lock = payroll::lockGlobals();
    chosen.push_back(payroll::SYF.PROCESO.trimmed().empty() ? "" : rt::toUtf8(payroll::SYF.SAVPRINTER.trimmed()));
    payroll::GlobalResponse = 2;
  });
  // A batch device left set would answer in place of the dialog.
  payroll::clearBatchDevice();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("1001");
  desk->findChild<QAction*>("preview")->trigger();
  EXPECT_EQ(dialogs, 0);
  desk->findChild<QAction*>("print")->trigger();
  EXPECT_EQ(dialogs, 1);
  // The preview comes first on purpose: the empty second entry shows that its printer was not kept
  // for the print that followed.
  EXPECT_EQ(chosen, (std::vector<std::string>{"oficina", ""}));
}

TEST_F(DeskLists, TheSurnamesColumnKeepsItsWidthWhenTheSearchMatchesNobody) {
  const auto desk = shownDesk();
  // The search is set before the database opens, so the list is empty from the start and the width
  // can't have come from its contents.
  child<QLineEdit>(desk.get(), "search")->setText("zzz");
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  auto* employees = child<QTableView>(desk.get(), "employees");
  ASSERT_EQ(employees->model()->rowCount(), 0);
  const int width = employees->horizontalHeader()->sectionSize(app::EmployeeModel::Surnames);
  EXPECT_GE(width, employees->fontMetrics().horizontalAdvance(QStringLiteral("Rodríguez Ortiz de Zárate")));
  child<QLineEdit>(desk.get(), "search")->clear();
  EXPECT_EQ(employees->horizontalHeader()->sectionSize(app::EmployeeModel::Surnames), width);
}

TEST_F(DeskLists, ARecentDatabaseIsKeptByItsAbsolutePathAndOneGoneSaysWhy) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QFile::copy(demo.target(), out.filePath("nomina.sqlite")));
  ASSERT_TRUE(QDir::setCurrent(out.path()));
  const auto desk = shownDesk();
  // Only an EXPECT, so that a failed open still reaches the line that restores the current folder,
  // which belongs to the whole process.
  EXPECT_TRUE(desk->openDatabase(QStringLiteral("./nomina.sqlite")));
  ASSERT_TRUE(QDir::setCurrent(previous));
  const std::string absolute = QDir(out.path()).filePath("nomina.sqlite").toStdString();
  EXPECT_EQ(app::loadUserSettings().recentDatabases.front(), absolute);

  // From another folder the entry opens the same file; once the file is
  // gone it says so, and what to do.
  auto* recent = child<QMenu>(desk.get(), "recent");
  // The current folder is now another one, so an entry kept as "./nomina.sqlite" would no longer
  // find the file.
  desk->closeDatabase();
  recent->actions().first()->trigger();
  EXPECT_TRUE(desk->statusText().startsWith("Base de datos nomina.sqlite: 12 empleados"))
      << desk->statusText().toStdString();
  desk->closeDatabase();
  ASSERT_TRUE(QFile::remove(out.filePath("nomina.sqlite")));
  recent->actions().first()->trigger();
  // The warning is looked up after trigger() has returned, which works because it is shown without
  // blocking.
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(),
            QStringLiteral("No se pudo abrir la base de datos reciente %1.").arg(QString::fromStdString(absolute)));
  EXPECT_TRUE(box->informativeText().contains("ábralo de nuevo")) << box->informativeText().toStdString();
  EXPECT_TRUE(box->detailedText().contains("se movió, se borró")) << box->detailedText().toStdString();
  box->close();
}

// The engines' texts as they come (libpq's on several lines), each told by
// a Spanish sentence of one line and kept whole as the detail.
TEST_F(DeskLists, TheDatabasesEnglishIsToldInSpanishWithTheEnginesTextAsDetail) {
  // Matching goes by pieces of the engines' wording: the PostgreSQL and MySQL refusals of a login
  // share one sentence, and a text that fits no case falls back to the general one at the end.
  const struct {
    const char* engine;
    const char* told;
  } cases[] = {
      {"No se puede abrir la base de datos /srv/n.sqlite: file is not a database Unable to fetch row",
       "no es una base de datos SQLite"},
      {"No se puede abrir la base de datos postgresql://ana@db:5432/nomina: connection to server at \"db\" "
       "(10.0.0.5), port 5432 failed: Connection refused\n\tIs the server running on that host and accepting "
       "TCP/IP connections?\nQPSQL: Unable to connect",
       "No se pudo conectar con el servidor"},
      {"UNIQUE constraint failed: MAM.CODE Unable to fetch row", "Ya existe un registro con esa misma clave"},
      {"FATAL:  password authentication failed for user \"ana\"", "rechazó el usuario o la contraseña"},
      {"Access denied for user 'ana'@'localhost' (using password: YES) QMYSQL: Unable to connect",
       "rechazó el usuario o la contraseña"},
      {"[unixODBC][Driver Manager]Data source name not found and no default driver specified",
       "El origen de datos ODBC no está configurado"},
      {"no such table: CMP Unable to execute statement", "le falta una tabla o una columna"},
      {"something nobody expected", "La base de datos informó de un error"},
  };
  for (const auto& c : cases) {
    const app::DatabaseMessage m = app::explainDatabaseFailure(QString::fromUtf8(c.engine));
    EXPECT_TRUE(m.summary.contains(QString::fromUtf8(c.told))) << c.engine << " -> " << m.summary.toStdString();
    EXPECT_FALSE(app::statusLineOf(m).contains(u'\n'));
    // The detail keeps inner line breaks and tabs; only blanks at both ends are trimmed.
    EXPECT_EQ(m.detail, QString::fromUtf8(c.engine).trimmed());
  }

  // A file that is no database, opened: the Spanish in the status line and
  // the warning, SQLite's English only in the warning's details.
  QFile text(out.filePath("texto.sqlite"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  // SQLite does not examine a file's header until it first reads it, so a bare open of these 4096
  // bytes would succeed; the refusal depends on the desk reading something before it reports
  // success.
  text.write(QByteArray(4096, 'x'));
  text.close();
  const auto desk = shownDesk();
  EXPECT_FALSE(desk->openDatabase(text.fileName()));
  EXPECT_EQ(desk->statusText().indexOf("file is not a database"), -1) << desk->statusText().toStdString();
  EXPECT_TRUE(desk->statusText().contains("no es una base de datos SQLite")) << desk->statusText().toStdString();
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box->detailedText().contains("file is not a database")) << box->detailedText().toStdString();
  box->close();
}

// The statements run on the reader's own connection, counted by SQLite.
class StatementCount {
 public:
  // The desk's database must be open already, or no connection is found. The driver's handle is a
  // QVariant holding a sqlite3 pointer, so constData() gives the address of that pointer; this
  // reading holds for Qt's SQLite driver only. The lookup passes false so that it does not open a
  // connection itself.
  StatementCount() {
    for (const QString& name : QSqlDatabase::connectionNames())
      if (name.startsWith("lnstm-desk-")) {
        const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
        handle_ = *static_cast<sqlite3* const*>(handle.constData());
      }
    // SQLite calls back as each statement starts to run and is given the address of count_, which
    // is why the object can't be copied.
    if (handle_) sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementCount::counted, &count_);
  }
  // Takes the callback off before count_ goes away. The connection must still be open, so the
  // counter is declared after the desk and destroyed before it.
  ~StatementCount() {
    if (handle_) sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
  }
  StatementCount(const StatementCount&) = delete;
  StatementCount& operator=(const StatementCount&) = delete;
  // Tells a count of zero from a counter that found no connection.
  bool watching() const { return handle_ != nullptr; }
  int count() const { return count_; }

 private:
  static int counted(unsigned, void* count, void*, void*) {
    ++*static_cast<int*>(count);
    return 0;
  }
  sqlite3* handle_ = nullptr;
  int count_ = 0;
};

// Makes employees G1 to Gn and one loan for every nth of them: 5000 and 10 give 500 loans, for
// G10, G20 and so on to G5000. Employees must be at least everyNthHasALoan, and that above zero:
// the recursion yields its first row even for a limit of 0, which would add a loan for an employee
// who is not there.
void addGeneratedEmployees(const DemoDatabase& db, int employees, int everyNthHasALoan) {
  db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(employees) +
             ") INSERT INTO EMP (CODE, SURNAMES, NAMES, TIPO_NOM, CLASE_NOM) "
             "SELECT 'G' || i, 'Generado', 'Empleado ' || i, '01', '01' FROM n");
  db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(employees / everyNthHasALoan) +
             ") INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, VALOR, F_INICIO) "
             "SELECT 'G' || (i * " + std::to_string(everyNthHasALoan) +
             "), 'P-' || i, 'LIBR', 1000000 + i, '2024-01-15' FROM n");
}

TEST_F(DeskLists, EveryLoanOfManyEmployeesFoundIsReadInOneQuery) {
  addGeneratedEmployees(demo, 5000, 10);
  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  child<QLineEdit>(desk.get(), "search")->setText("generado");
  ASSERT_EQ(child<QTableView>(desk.get(), "employees")->model()->rowCount(), 5000);

  // Counting starts after the search, so the queries that filled the lists stay out of it.
  const StatementCount statements;
  ASSERT_TRUE(statements.watching());
  QString asked;
  lnstm::test::whenModalShown([&](QWidget* w) {
    for (const QLabel* label : w->findChildren<QLabel*>())
      if (label->text().startsWith("Se producir")) asked = label->text();
    // Turning the question down ends the action there, before a statement is produced.
    qobject_cast<QDialog*>(w)->reject();
  });
  desk->findChild<QAction*>("produceFound")->trigger();
  EXPECT_EQ(asked, "Se producirán los estados de 500 préstamos.");
  // Reading employee by employee would have run 5000 statements here.
  EXPECT_EQ(statements.count(), 1);
}

// Read in one query or one by one, the same loans in the same order: the
// order of the employees named, each one's by loan number.
TEST_F(DeskLists, OneQueryReadsTheSameLoansAsOneByOne) {
  addGeneratedEmployees(demo, 300, 3);
  // Inserted after P-2021-001 but numbered before it, so reading in order of insertion would fail
  // the comparison.
  demo.addLoanLike("1001", "P-2021-001", "P-2020-000");
  const app::DeskReader reader(demo.target().toStdString());
  QStringList codes;
  for (const app::EmployeeRow& e : reader.employees()) codes << e.code;
  // The fixed seed makes the shuffle repeatable. Shuffled codes show that the single query follows
  // the order asked for, not that of the codes or of the table.
  std::shuffle(codes.begin(), codes.end(), std::mt19937(7));
  std::vector<std::pair<QString, QString>> oneByOne;
  for (const QString& code : codes)
    for (const app::LoanRow& loan : reader.loansOf({code})) oneByOne.emplace_back(loan.employee, loan.number);
  std::vector<std::pair<QString, QString>> together;
  for (const app::LoanRow& loan : reader.loansOf(codes)) together.emplace_back(loan.employee, loan.number);
  // The generated employees alone bring 100 loans, so more than 100 means that the demo's were
  // read too, and two empty lists can't pass as equal.
  ASSERT_GT(oneByOne.size(), 100u);
  // Compared as sequences, so a loan missing, repeated or out of place fails.
  EXPECT_EQ(together, oneByOne);
}

}  // namespace
