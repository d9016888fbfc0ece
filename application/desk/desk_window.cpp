// The desk's main window (see desk_window.h).
#include "application/desk/desk_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "application/desk/desk_dialogs.h"
#include "application/desk/desk_models.h"
#include "application/desk/desk_reader.h"
#include "application/settings/settings_dialog.h"
#include "payroll_data/libraries/data_library.h"
#include "payroll_data/libraries/print_setup.h"
#include "payroll_data/records/records.h"
#include "runtime/text/codepage.h"

namespace app {
namespace {

// Joins the employee search, the loan list and the production of statements for one open database.
// Control runs downward: the search text narrows the employees, their selection reads the loans,
// and the current or selected loans become requests for a StatementSession. reader_ is null while
// no database is open and busy_ is set during a run; updateActions derives the enabled actions
// from both, so it has to run after either changes. Failed reads of the open database go through
// readFailed, which may close it, so reader_ must be tested again afterwards.
constexpr const char* kTitle = "Impresión de Libranzas — lnstm";

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

// A warning that does not hold the caller: the window goes on behind it.
// Its text holds file names and the database's messages: plain text.
void warn(QWidget* parent, const QString& text) {
  // The box starts with no text, so the plain format is already set when the message arrives and
  // Qt never guesses it to be rich text. Nobody keeps the pointer: open() returns at once and the
  // box deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("lnstm"), QString(), QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

bool isServerAddress(const QString& target) { return payroll::data::isServerAddress(target.toStdString()); }

// A file is shown without its folder: /datos/nomina.sqlite becomes nomina.sqlite.
QString shownName(const QString& target) { return isServerAddress(target) ? target : QFileInfo(target).fileName(); }

// An address that was not opened may hold a password, typed where none
// belongs: told without its user part.
QString safelyShown(const QString& target) {
  if (!isServerAddress(target)) return target;
  if (target.startsWith(u"odbc:", Qt::CaseInsensitive)) {
    // A connection string: every part but a password's.
    QStringList parts = target.split(u';');
    parts.removeIf([](const QString& part) {
      const QString key = part.section(u'=', 0, 0).trimmed();
      return key.compare(u"PWD", Qt::CaseInsensitive) == 0 || key.compare(u"Password", Qt::CaseInsensitive) == 0;
    });
    return parts.join(u';');
  }
  const QUrl url(target);
  return url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : url.scheme() + QStringLiteral("://…");
}

// The status line's account of one statement.
QString describe(const StatementResult& r, const QString& employee, const QString& loan) {
  // Both codes go into one arg() call, which fills the markers in a single pass; a "%2" inside a
  // loan number would otherwise be taken for the second marker.
  const QString which =
      QStringLiteral("Estado del préstamo %1 del empleado %2").arg(visibleText(loan), visibleText(employee));
  // The status line is a single line, so a message of two lines, "a" and "b", is told as "a · b".
  const QString message = visibleText(qs(r.message).replace(u'\n', QStringLiteral(" · ")));
  const QString tail = message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
  // A produced statement that still carries a message is told as produced with warnings; in the
  // other outcomes the message is the reason, and without one the sentence just ends in a full
  // stop.
  switch (r.outcome) {
    case Outcome::Produced:
      return message.isEmpty() ? which + QStringLiteral(": producido.")
                               : which + QStringLiteral(": producido, con avisos: ") + message;
    case Outcome::EndedEarly: return which + QStringLiteral(": terminó antes de producirse") + tail;
    case Outcome::OutputFailed: return which + QStringLiteral(": se produjo, pero falló su salida") + tail;
    case Outcome::DataFailure: return which + QStringLiteral(": terminó por una falla de la base de datos") + tail;
    case Outcome::NotRun:
    case Outcome::Cancelled: return which + QStringLiteral(": no se produjo") + tail;
  }
  return which;
}

// True while a statement or a run of them is under way.
class Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
  // Runs on every way out of the scope, exceptions included. It writes false and not the earlier
  // value, so two Busy objects on one flag must not be nested: the inner one would end the outer
  // one's protection.
  ~Busy() { flag_ = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
};

// The type is checked before the cast, since an event filter receives events of many kinds. Enter
// together with Ctrl, Shift or Alt does not count.
bool isEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier;
}

// Builds what the employee and loan tables have in common. setModel also creates the view's
// selection model, so signals of selectionModel() can be connected only to a view returned from
// here.
QTableView* newListView(QAbstractItemModel* model, const char* name, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setObjectName(QLatin1String(name));
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  // Tab then leaves the table for the next widget instead of stepping through its cells, which the
  // window's tab order relies on.
  view->setTabKeyNavigation(false);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  view->horizontalHeader()->setHighlightSections(false);
  return view;
}

// Qt gives the selected rows in no promised order, so they are sorted: rows picked as 5 and then 2
// come back as 2, 5. The loans read and the statements of a batch therefore follow the order on
// the screen.
std::vector<int> selectedRows(const QTableView* view) {
  std::vector<int> rows;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

// The order of these calls matters. The menus take the actions already made; rebuildRecentMenu
// needs the menu that createMenus sets; updateActions looks at the models and views of the central
// widget; and tell writes to the label created with them.
DeskWindow::DeskWindow(StatementSession::Procedure procedure, QWidget* parent)
    : QMainWindow(parent), procedure_(std::move(procedure)) {
  setObjectName(QStringLiteral("desk"));
  createActions();
  createCentralWidget();
  createMenus();
  applySettings(loadUserSettings());
  rebuildRecentMenu();
  updateTitle();
  updateActions();
  tell(QStringLiteral("Abra una base de datos de nómina (Ctrl+O)."));
  resize(1040, 700);
}

DeskWindow::~DeskWindow() = default;

// Reads the label that tell writes, not the status bar's temporary message.
QString DeskWindow::statusText() const { return statusLine_->text(); }

void DeskWindow::createActions() {
  // The slot may be a member function or a lambda, which is why its type is left open. The lambdas
  // below use search_ and loanView_, which do not exist yet at this point; they are looked up
  // through this only when the action is triggered.
  const auto make = [this](const QString& text, const char* name, const QKeySequence& keys, auto slot) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);  // the shortcut works wherever the focus is in the window
    return action;
  };
  openAction_ = make(QStringLiteral("&Abrir base de datos…"), "open", QKeySequence(QStringLiteral("Ctrl+O")),
                     &DeskWindow::chooseSqliteFile);
  openAction_->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
  openServerAction_ = make(QStringLiteral("Abrir base de datos &PostgreSQL…"), "openServer",
                           QKeySequence(QStringLiteral("Ctrl+Shift+O")), &DeskWindow::askServerAddress);
  closeAction_ = make(QStringLiteral("&Cerrar base de datos"), "closeDatabase",
                      QKeySequence(QStringLiteral("Ctrl+W")), &DeskWindow::closeDatabase);
  quitAction_ = make(QStringLiteral("&Salir"), "quit", QKeySequence(QStringLiteral("Ctrl+Q")), &DeskWindow::close);
  quitAction_->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));

  findAction_ = make(QStringLiteral("&Buscar empleado"), "find", QKeySequence(QStringLiteral("Ctrl+F")), [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
  });
  findAction_->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
  refreshAction_ = make(QStringLiteral("&Actualizar las listas"), "refresh", QKeySequence(QStringLiteral("F5")),
                        &DeskWindow::refresh);
  selectAllLoansAction_ = make(QStringLiteral("Seleccionar &todos los préstamos"), "selectAllLoans",
                               QKeySequence(QStringLiteral("Ctrl+Shift+A")), [this] {
                                 loanView_->selectAll();
                                 loanView_->setFocus(Qt::ShortcutFocusReason);
                               });
  settingsAction_ = make(QStringLiteral("&Preferencias…"), "settings", QKeySequence(QStringLiteral("Ctrl+,")),
                         &DeskWindow::showSettings);
  settingsAction_->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));

  printAction_ = make(QStringLiteral("&Imprimir estado"), "print", QKeySequence(QStringLiteral("Ctrl+P")),
                      &DeskWindow::printCurrentLoan);
  printAction_->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
  produceSelectedAction_ = make(QStringLiteral("Producir los &seleccionados en una carpeta…"), "produceSelected",
                                QKeySequence(QStringLiteral("Ctrl+Shift+P")), &DeskWindow::produceSelectedLoans);
  produceFoundAction_ = make(QStringLiteral("Producir &todo lo encontrado en una carpeta…"), "produceFound",
                             QKeySequence(QStringLiteral("Ctrl+Alt+P")), &DeskWindow::produceAllFound);

  aboutAction_ = make(QStringLiteral("&Acerca de lnstm"), "about", QKeySequence(), &DeskWindow::showAbout);
}

void DeskWindow::createMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
  file->addAction(openAction_);
  file->addAction(openServerAction_);
  recentMenu_ = file->addMenu(QStringLiteral("&Recientes"));
  recentMenu_->setObjectName(QStringLiteral("recent"));
  file->addAction(closeAction_);
  file->addSeparator();
  file->addAction(quitAction_);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Editar"));
  edit->addAction(findAction_);
  edit->addAction(selectAllLoansAction_);
  edit->addAction(refreshAction_);
  edit->addSeparator();
  edit->addAction(settingsAction_);

  QMenu* statements = menuBar()->addMenu(QStringLiteral("E&stados"));
  statements->addAction(printAction_);
  statements->addSeparator();
  statements->addAction(produceSelectedAction_);
  statements->addAction(produceFoundAction_);

  QMenu* help = menuBar()->addMenu(QStringLiteral("A&yuda"));
  help->addAction(aboutAction_);

  QToolBar* tools = addToolBar(QStringLiteral("Principal"));
  tools->setObjectName(QStringLiteral("mainToolBar"));
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->setMovable(false);
  tools->addAction(openAction_);
  tools->addAction(printAction_);
  tools->addAction(produceSelectedAction_);
}

// The status line's text is a label of its own: a menu entry's (empty)
// status tip hides it only while the pointer is on the entry, where a
// temporary message would be wiped for good.
void DeskWindow::tell(const QString& text) {
  // A temporary message would cover the label, so it is removed before the new text is set.
  statusBar()->clearMessage();
  statusLine_->setText(text);
}

void DeskWindow::createCentralWidget() {
  auto* central = new QWidget(this);

  search_ = new QLineEdit(central);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Código, apellidos o nombres (sin importar tildes ni mayúsculas)"));
  search_->setClearButtonEnabled(true);
  // The key presses of the search box and of both tables pass through eventFilter first, which
  // makes Enter lead from one to the next.
  search_->installEventFilter(this);
  auto* searchLabel = new QLabel(QStringLiteral("&Buscar empleado:"), central);
  searchLabel->setBuddy(search_);
  employeeCount_ = new QLabel(central);
  employeeCount_->setObjectName(QStringLiteral("employeeCount"));
  employeeCount_->setTextFormat(Qt::PlainText);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchLabel);
  searchRow->addWidget(search_, 1);
  searchRow->addWidget(employeeCount_);

  employees_ = new EmployeeModel(this);
  employeeView_ = newListView(employees_, "employees", central);
  employeeView_->installEventFilter(this);

  loans_ = new LoanModel(this);
  loanView_ = newListView(loans_, "loans", central);
  // The description takes the spare width instead of the last column, so the columns beside it
  // keep the width of their contents.
  loanView_->horizontalHeader()->setStretchLastSection(false);
  loanView_->horizontalHeader()->setSectionResizeMode(LoanModel::ClassDescription, QHeaderView::Stretch);
  loanView_->installEventFilter(this);
  auto* loansLabel = new QLabel(QStringLiteral("&Préstamos de los empleados seleccionados:"), central);
  loansLabel->setBuddy(loanView_);
  loanCount_ = new QLabel(central);
  loanCount_->setObjectName(QStringLiteral("loanCount"));
  loanCount_->setTextFormat(Qt::PlainText);
  auto* loansHeader = new QHBoxLayout;
  loansHeader->addWidget(loansLabel, 1);
  loansHeader->addWidget(loanCount_);
  auto* loansPane = new QWidget(central);
  auto* loansLayout = new QVBoxLayout(loansPane);
  loansLayout->setContentsMargins(0, 0, 0, 0);
  loansLayout->addLayout(loansHeader);
  loansLayout->addWidget(loanView_, 1);

  auto* split = new QSplitter(Qt::Vertical, central);
  split->addWidget(employeeView_);
  split->addWidget(loansPane);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  split->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(central);
  layout->addLayout(searchRow);
  layout->addWidget(split, 1);
  setCentralWidget(central);

  statusLine_ = new QLabel(this);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  // What it tells holds codes, file names and the database's messages.
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(statusLine_, 1);

  connect(search_, &QLineEdit::textChanged, this, &DeskWindow::searchChanged);
  // Connected after newListView has set the models, because setting a model gives a view a new
  // selection model and these connections would stay with the old one.
  connect(employeeView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &DeskWindow::employeeSelectionChanged);
  connect(loanView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DeskWindow::updateActions);
  // Printing depends on the current row and batch production on the selected rows. The two can
  // change separately, so both signals refresh the actions.
  connect(loanView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &DeskWindow::updateActions);
  connect(loanView_, &QTableView::doubleClicked, this, &DeskWindow::printCurrentLoan);
  setTabOrder(search_, employeeView_);
  setTabOrder(employeeView_, loanView_);
}

// Reads the new database completely before touching what the window shows. A blank target gives
// false without a message; a failure gives false after telling it in the status line and in a box.
// It replaces reader_, so it must not run during a statement; the menu handlers test busy_ before
// they call it.
bool DeskWindow::openDatabase(const QString& target) {
  const QString given = target.trimmed();
  if (given.isEmpty()) return false;
  std::unique_ptr<DeskReader> reader;
  std::vector<EmployeeRow> rows;
  try {
    // The reader and its rows stay in locals until both steps have succeeded. If the connection
    // opens but the employees cannot be read, the database that was open before remains, with its
    // lists.
    reader = std::make_unique<DeskReader>(given.toStdString());
    rows = reader->employees();
  } catch (const std::exception& e) {
    const QString why = visibleText(qs(e.what()));
    tell(QStringLiteral("No se abrió la base de datos: %1").arg(why));
    warn(this,
         QStringLiteral("No se pudo abrir la base de datos %1.\n\n%2").arg(visibleText(safelyShown(given)), why));
    return false;
  }
  // Emptied before the reader changes, so no loan of the earlier database is left beside the new
  // connection.
  loans_->setLoans({});
  reader_ = std::move(reader);
  employees_->setEmployees(std::move(rows));
  employeeView_->resizeColumnsToContents();
  rememberDatabase(given.toStdString());
  // Follows rememberDatabase because it reads the stored list again and should find this target
  // there.
  rebuildRecentMenu();
  updateTitle();
  // The text already typed is applied to the new employees too. This selects the first one found
  // and reads its loans, so reader_ has to be the new reader by now.
  searchChanged(search_->text());
  tell(
      QStringLiteral("Base de datos %1: %2 empleados.").arg(shownName(given)).arg(employees_->totalEmployees()));
  search_->setFocus(Qt::OtherFocusReason);
  return true;
}

void DeskWindow::closeDatabase() {
  if (busy_) return;
  dropDatabase();
  tell(QStringLiteral("Base de datos cerrada."));
}

// Empties the window without telling anything, so that closeDatabase and readFailed can each give
// their own message afterwards.
void DeskWindow::dropDatabase() {
  loans_->setLoans({});
  employees_->setEmployees({});
  // Reset before searchChanged, which ends in employeeSelectionChanged: with reader_ null that
  // method reads nothing. This also stops the circle when a failed read of the loans is what
  // brought us here.
  reader_.reset();
  updateTitle();
  searchChanged(search_->text());
}

// The lists never go on showing what a failed read could not confirm: a
// database that must be opened again is closed, and the status line says
// so; otherwise the failure is told and the next action reads again.
void DeskWindow::readFailed(const std::exception& e) {
  // An exception of another type gives a null pointer here: it is told and the database stays
  // open. The text is told last, after the lists have been emptied.
  const auto* failure = dynamic_cast<const ReadFailure*>(&e);
  const QString why = visibleText(qs(e.what()));
  if (failure && failure->mustReopen) dropDatabase();
  tell(why);
}

void DeskWindow::chooseSqliteFile() {
  if (busy_) return;
  QString start = QDir::homePath();
  // The dialog starts in the folder of the first file in the recent list, passing over server
  // addresses; with no file there it starts in the home folder.
  for (const std::string& recent : settings_.recentDatabases)
    if (!payroll::data::isServerAddress(recent)) {
      start = QFileInfo(qs(recent)).absolutePath();
      break;
    }
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("Abrir base de datos"), start,
      QStringLiteral("Bases de datos SQLite (*.sqlite *.sqlite3 *.db);;Todos los archivos (*)"));
  // An empty path means the dialog was cancelled, and the open database stays as it is.
  if (!path.isEmpty()) openDatabase(path);
}

void DeskWindow::askServerAddress() {
  if (busy_) return;
  bool ok = false;
  const QString address = QInputDialog::getText(
      this, QStringLiteral("Abrir base de datos de un servidor"),
      QStringLiteral("Dirección del servidor:\n"
                     "  postgresql://usuario@servidor:puerto/base\n"
                     "  mysql://usuario@servidor:puerto/base\n"
                     "  odbc:DSN=nombre\n"
                     "La contraseña se toma de PGPASSWORD o ~/.pgpass, de MYSQL_PWD o ~/.my.cnf, "
                     "o de la configuración del DSN; no se escribe aquí."),
      QLineEdit::Normal, QStringLiteral("postgresql://"), &ok);
  if (ok && !address.trimmed().isEmpty()) openDatabase(address);
}

void DeskWindow::rebuildRecentMenu() {
  recentMenu_->clear();
  // Only the recent list is taken from the stored settings; the other fields of settings_ keep the
  // values applySettings gave them.
  settings_.recentDatabases = loadUserSettings().recentDatabases;
  int n = 0;
  for (const std::string& target : settings_.recentDatabases) {
    ++n;
    // The first nine entries get their digit as a keyboard mnemonic, so the ninth reads "&9 path"
    // and the tenth shows the path alone, since a mnemonic is a single character.
    const QString text = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(qs(target)) : qs(target);
    QAction* action = recentMenu_->addAction(text);
    // The action keeps its own copy of the path, because the list the loop runs over is replaced
    // at the next rebuild.
    const QString path = qs(target);
    connect(action, &QAction::triggered, this, [this, path] {
      if (!busy_) openDatabase(path);
    });
  }
  if (n == 0) recentMenu_->addAction(QStringLiteral("(ninguna)"))->setEnabled(false);
}

void DeskWindow::refresh() {
  if (!reader_ || busy_) return;
  try {
    employees_->setEmployees(reader_->employees());
  } catch (const std::exception& e) {
    loans_->setLoans({});
    employees_->setEmployees({});
    searchChanged(search_->text());
    // Set after searchChanged, which writes a count of its own: "0 de 0" would look like a table
    // without employees. If readFailed then closes the database, the count is written once more.
    employeeCount_->setText(QStringLiteral("sin leer"));
    readFailed(e);
    return;
  }
  // Asked before searchChanged, because reading the loans there may fail and close the database,
  // and reader_ would then be null.
  const bool replaced = reader_->sourceReplaced();
  searchChanged(search_->text());
  // readFailed has already told the reason; the message below would cover it and needs the
  // reader's target besides.
  if (!reader_) return;  // the loans' read failed and closed it
  tell((replaced ? QStringLiteral("El archivo de la base de datos %1 fue reemplazado en el disco; listas leídas del "
                                  "archivo nuevo: %2 empleados.")
                       .arg(visibleText(shownName(qs(reader_->target()))))
                 : QStringLiteral("Listas actualizadas: %1 empleados."))
           .arg(employees_->totalEmployees()));
}

void DeskWindow::searchChanged(const QString& typed) {
  employees_->setSearch(typed);
  // Selecting the first row reaches employeeSelectionChanged through the selection model's signal.
  // An empty result has no row to select, so the method is called directly to clear the loans of
  // the employee shown before.
  if (employees_->rowCount() > 0)
    employeeView_->selectRow(0);
  else
    employeeSelectionChanged();
  employeeCount_->setText(QStringLiteral("%1 de %2").arg(employees_->rowCount()).arg(employees_->totalEmployees()));
  updateActions();
}

// Reads the loans of all the selected employees again at each change of the selection. Without a
// reader or without a selection it only empties the list, so it can also be called while a
// database is being closed.
void DeskWindow::employeeSelectionChanged() {
  QStringList codes;
  for (const int row : selectedRows(employeeView_)) codes << employees_->employee(row).code;
  std::vector<LoanRow> rows;
  bool read = true;
  if (reader_ && !codes.isEmpty()) {
    try {
      rows = reader_->loansOf(codes);
    } catch (const std::exception& e) {
      read = false;
      loans_->setLoans({});
      // This may close the database, which calls this same method once more with reader_ null. The
      // inner call writes "0 préstamos"; the outer one then goes on with its empty rows and puts
      // the unread text in its place.
      readFailed(e);
    }
  }
  loans_->setLoans(std::move(rows));
  loanView_->resizeColumnsToContents();
  // Makes the first loan current, so that one can be printed at once without choosing a row.
  if (loans_->rowCount() > 0) loanView_->selectRow(0);
  // An empty list after a failed read is no employee without loans.
  if (!read)
    loanCount_->setText(QStringLiteral("préstamos sin leer"));
  else
    loanCount_->setText(loans_->rowCount() == 1 ? QStringLiteral("1 préstamo")
                                                : QStringLiteral("%1 préstamos").arg(loans_->rowCount()));
  updateActions();
}

// Works out every state anew from reader_, busy_ and the lists, so it may be called at any time
// and as often as needed. Nothing calls it when busy_ changes: whoever sets or clears the flag
// must do so.
void DeskWindow::updateActions() {
  const bool open = reader_ != nullptr && !busy_;
  openAction_->setEnabled(!busy_);
  openServerAction_->setEnabled(!busy_);
  recentMenu_->setEnabled(!busy_);
  closeAction_->setEnabled(open);
  refreshAction_->setEnabled(open);
  selectAllLoansAction_->setEnabled(open && loans_->rowCount() > 0);
  printAction_->setEnabled(open && loanView_->currentIndex().isValid());
  produceSelectedAction_->setEnabled(open && loanView_->selectionModel()->hasSelection());
  produceFoundAction_->setEnabled(open && employees_->rowCount() > 0);
  settingsAction_->setEnabled(!busy_);
}

void DeskWindow::updateTitle() {
  setWindowTitle(reader_ ? shownName(qs(reader_->target())) + QStringLiteral(" — ") + QString::fromUtf8(kTitle)
                         : QString::fromUtf8(kTitle));
}

// The device dialog opens with the last choice; before the first one, with
// the user's default printer and output folder.
void DeskWindow::applySettings(const UserSettings& settings) {
  settings_ = settings;
  using payroll::SYF;
  const std::string printer = rt::fromUtf8(settings.printer);
  // The lock is held to the end of the method, because SYF is shared with the statement code and
  // both fields are written under it.
  const auto lock = payroll::lockGlobals();
  // The width is compared after the conversion from UTF-8, since the field holds the converted
  // bytes. A name longer than the field is left out, not cut, and the field keeps its earlier
  // value; an empty name does clear it.
  if (printer.size() <= decltype(SYF.SAVPRINTER)::width) SYF.SAVPRINTER = printer;
  // With no folder chosen TMPFILE is left alone. Otherwise the base built from the folder has to
  // fit the field whole, because a shortened path would name another place.
  if (!settings.outputFolder.empty()) {
    const std::string base = rt::fromUtf8(payroll::defaultOutputBase({}, settings.outputFolder));
    if (base.size() <= decltype(SYF.TMPFILE)::width) SYF.TMPFILE = base;
  }
}

// Turns the stored settings into a request. An empty page header is left unset, and an empty user
// falls back to the login name. produce passes empty codes: there the request carries only what
// all the loans of the batch share.
StatementRequest DeskWindow::requestFor(const QString& employee, const QString& loan) const {
  StatementRequest r;
  r.employee = employee.toStdString();
  r.loan = loan.toStdString();
  if (!settings_.pageHeader.empty()) r.pageHeader = settings_.pageHeader;
  r.company = settings_.company;
  r.user = settings_.user.empty() ? loginName() : settings_.user;
  return r;
}

void DeskWindow::printCurrentLoan() {
  if (busy_ || !reader_) return;
  QModelIndex current = loanView_->currentIndex();
  if (!current.isValid()) {
    tell(QStringLiteral("Elija el préstamo cuyo estado quiere imprimir."));
    return;
  }
  // A copy, taken before listsStillCurrent: that call may reload the lists, and the index and its
  // row would no longer stand for the loan chosen.
  const LoanRow loan = loans_->loan(current.row());
  if (!listsStillCurrent()) return;
  StatementResult result;
  {
    // The flag is set before updateActions, so the actions are already disabled when the statement
    // starts. The block ends before the second updateActions, which finds the flag cleared and
    // enables them again.
    const Busy busy(busy_);
    updateActions();
    tell(QStringLiteral("Imprimiendo el estado del préstamo %1 del empleado %2…")
             .arg(visibleText(loan.number), visibleText(loan.employee)));
    try {
      // The session is created inside the try, so a failure to open it ends as NotRun with its
      // reason and goes through describe like any other result.
      StatementSession session(reader_->target(), procedure_);
      result = session.print(requestFor(loan.employee, loan.number));
    } catch (const std::exception& e) {
      result = {Outcome::NotRun, e.what()};
    }
  }
  updateActions();
  tell(describe(result, loan.employee, loan.number));
}

// Before a statement is made from the lists: the database they were read
// from is still the one there. A file replaced under them is read again
// (the user then chooses again); one gone or failing closes the lists.
bool DeskWindow::listsStillCurrent() {
  try {
    reader_->checkSource();
  } catch (const std::exception& e) {
    readFailed(e);
    return false;
  }
  if (!reader_->sourceReplaced()) return true;
  refresh();
  return false;
}

void DeskWindow::produceSelectedLoans() {
  if (busy_ || !reader_) return;
  std::vector<BatchItem> items;
  // The codes are copied out of the model, so the batch no longer depends on row numbers. Only the
  // selected loans go in, in the order of the list.
  for (const int row : selectedRows(loanView_)) items.push_back({loans_->loan(row).employee, loans_->loan(row).number});
  if (items.empty()) {
    tell(QStringLiteral("Seleccione los préstamos cuyos estados quiere producir."));
    return;
  }
  if (!listsStillCurrent()) return;
  produce(std::move(items));
}

// Covers every employee the search left in the list, selected or not. Their loans are read from
// the database for this purpose, because loans_ holds only those of the selected employees.
void DeskWindow::produceAllFound() {
  if (busy_ || !reader_) return;
  QStringList codes;
  for (int row = 0; row < employees_->rowCount(); ++row) codes << employees_->employee(row).code;
  std::vector<BatchItem> items;
  try {
    for (const LoanRow& loan : reader_->loansOf(codes)) items.push_back({loan.employee, loan.number});
  } catch (const std::exception& e) {
    readFailed(e);
    return;
  }
  if (items.empty()) {
    tell(QStringLiteral("Los empleados encontrados no tienen préstamos."));
    return;
  }
  produce(std::move(items));
}

// Common end of both batch commands; they make sure that the list is not empty and that a database
// is open. Nothing has been produced and no flag set if the user cancels the first dialog.
void DeskWindow::produce(std::vector<BatchItem> items) {
  const QString defaultFolder =
      settings_.outputFolder.empty() ? QDir::home().filePath(QStringLiteral("lnstm")) : qs(settings_.outputFolder);
  ProduceDialog ask(static_cast<int>(items.size()), defaultFolder, this);
  if (ask.exec() != QDialog::Accepted) return;
  BatchJob job{std::move(items), ask.folder(), ask.format(), settings_.printer};
  const int total = static_cast<int>(job.items.size());
  bool folderLost = false;
  {
    const Busy busy(busy_);
    updateActions();
    QProgressDialog progress(QStringLiteral("Produciendo los estados…"), QStringLiteral("Cancelar"), 0, total, this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowTitle(QStringLiteral("Producir estados — lnstm"));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once; by default Qt waits a few seconds to see whether the work is long.
    progress.setMinimumDuration(0);
    // Without these two the dialog would reset and hide itself on reaching the total. It stays
    // until the end of the block instead, where its destructor removes it.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto* label = new QLabel(&progress);  // it names the loans: plain text
    label->setTextFormat(Qt::PlainText);
    // The dialog takes ownership of the label. The new label replaces the one that showed the
    // constructor's text, so the text is set again below.
    progress.setLabel(label);
    progress.setLabelText(QStringLiteral("Produciendo los estados…"));
    const auto proceed = [&](int done) {
      // done counts the finished statements, so the item at that index is the one about to start:
      // with done 0 of 3 the label says "Estado 1 de 3". When done equals the total there is no
      // next item, and the index would be out of range.
      if (done < total)
        progress.setLabelText(QStringLiteral("Estado %1 de %2: préstamo %3 del empleado %4")
                                  .arg(done + 1)
                                  .arg(total)
                                  .arg(visibleText(job.items[static_cast<std::size_t>(done)].loan),
                                       visibleText(job.items[static_cast<std::size_t>(done)].employee)));
      // In a modal progress dialog setValue also processes pending events. That is what lets a
      // click on Cancelar be seen, so the cancel state is asked for after it.
      progress.setValue(done);
      return !progress.wasCanceled();
    };
    try {
      StatementSession session(reader_->target(), procedure_);
      // The codes for each statement come from job.items; the request supplies the remaining
      // fields.
      BatchRun run = produceStatements(job, session, requestFor({}, {}), proceed);
      lastResults_ = std::move(run.results);
      folderLost = run.folderLost;
    } catch (const std::exception& e) {
      lastResults_.clear();
      // When the run ends in an exception, each loan gets an entry with the same reason, so the
      // summary and the results dialog still have one row per loan.
      for (const BatchItem& item : job.items) lastResults_.push_back({item, Outcome::NotRun, qs(e.what()), {}});
    }
  }
  updateActions();

  int produced = 0;
  bool cancelled = false;
  for (const BatchResult& r : lastResults_) {
    // Counts only Produced: statements whose output failed or that ended early lower the first
    // number of the summary, while the total stays at the number of loans asked for.
    produced += r.outcome == Outcome::Produced ? 1 : 0;
    cancelled = cancelled || r.outcome == Outcome::Cancelled;
  }
  // The folder is filled in last, so a percent sign in its name cannot be taken for one of the
  // number markers.
  QString summary = QStringLiteral("%1 de %2 estados producidos en %3.")
                        .arg(produced)
                        .arg(total)
                        .arg(QDir::toNativeSeparators(job.folder));
  if (cancelled) summary += QStringLiteral(" Cancelado por el usuario.");
  if (folderLost)
    summary += QStringLiteral(" La carpeta desapareció durante la producción: se detuvo, y solo se listan los "
                              "archivos que están.");
  tell(summary);
  // Shown without waiting for it, so the window can be used beside it; it deletes itself when
  // closed.
  auto* results = new ResultsDialog(lastResults_, job.folder, this);
  results->setAttribute(Qt::WA_DeleteOnClose);
  results->show();
}

void DeskWindow::showSettings() {
  if (busy_) return;
  std::vector<std::pair<QString, QString>> headers;
  if (reader_) {
    try {
      for (const PageHeaderRow& h : reader_->pageHeaders()) headers.emplace_back(h.code, h.description);
    } catch (const std::exception& e) {
      // The dialog opens all the same, with no page headers to choose from: pageHeaders throws
      // before the loop has added any.
      readFailed(e);
    }
  }
  SettingsDialog dialog(loadUserSettings(), headers, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The settings are loaded again after the dialog is accepted, so the window works with what is
  // stored.
  applySettings(loadUserSettings());
  tell(QStringLiteral("Preferencias guardadas."));
}

void DeskWindow::showAbout() {
  QMessageBox::about(this, QStringLiteral("Acerca de lnstm"),
                     QStringLiteral("<b>lnstm</b> — Impresión de Libranzas<br>"
                                    "Estados de cuenta de los préstamos por libranza de la nómina."));
}

bool DeskWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // With nothing found the key is not taken and goes on to the search box, since there is no row
    // to move to.
    if ((isEnter(event) || key == Qt::Key_Down) && employees_->rowCount() > 0) {
      employeeView_->setFocus(Qt::OtherFocusReason);
      return true;
    }
    // Escape empties the box and is taken only while there is text; in an empty box it goes on to
    // the normal handling.
    if (key == Qt::Key_Escape && !search_->text().isEmpty()) {
      search_->clear();
      return true;
    }
  } else if (watched == employeeView_ && isEnter(event)) {
    // Enter is taken even when there are no loans to move to, so the table never handles it
    // itself.
    if (loans_->rowCount() > 0) loanView_->setFocus(Qt::OtherFocusReason);
    return true;
  } else if (watched == loanView_ && isEnter(event)) {
    // Enter prints the current loan, as a double click does; printCurrentLoan makes its own
    // checks, so nothing is tested here.
    printCurrentLoan();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
