// The desk's main window (see desk_window.h).
#include "programs/desk/desk_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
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
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "programs/desk/database_messages.h"
#include "programs/desk/desk_dialogs.h"
#include "programs/desk/desk_help.h"
#include "programs/desk/desk_models.h"
#include "programs/desk/desk_reader.h"
#include "programs/desk/list_views.h"
#include "programs/desk/outcome_text.h"
#include "programs/desk/screen_fit.h"
#include "programs/settings/file_dialogs.h"
#include "programs/settings/settings_dialog.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/text/codepage.h"

namespace app {
namespace {

// Runs the desk's main window, from opening a payroll database to printing its loan statements.
// The search text filters the employees, the employees selected decide which loans are read, and
// the current or selected loans decide what is printed or produced in a batch. reader_ is null
// while no database is open, and busy_ is true while statements run; the slots test both, and
// updateActions has to be called after either changes. Reads that fail end in readFailed, which
// may close the database, so code that goes on after a read must expect reader_ to be gone.
constexpr const char* kTitle = "Impresión de Libranzas — lnstm";

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

bool isServerAddress(const QString& target) { return payroll::data::isServerAddress(target.toStdString()); }

// A server's address is shown whole, a file by its name without the folder.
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
  // Text that does not parse as a URL cannot be split into its parts, so no more than the scheme
  // is shown in place of the raw address.
  return url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : url.scheme() + QStringLiteral("://…");
}

// True while a statement or a run of them is under way.
class Busy {
 public:
  // Keeps a reference to the flag, which must outlive this object.
  explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
  // Runs on an exception too, so a failed statement cannot leave the window locked. It sets false
  // rather than the former value, so two of these must not be nested; the slots test busy_ before
  // they make one.
  ~Busy() { flag_ = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
};

bool isEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // The cast is valid only because the event's type was checked above.
  const auto* key = static_cast<const QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier;
}

// The window's first size wanted: about 1040 by 700 at the usual font,
// more for a larger one.
QSize firstSize(const QFontMetrics& font) {
  // A font 16 pixels high or less gives 1040 by 700; one of 24 pixels gives a scale of 1.5, that
  // is 1560 by 1050.
  const double scale = std::max(1.0, font.height() / 16.0);
  return {static_cast<int>(1040 * scale), static_cast<int>(700 * scale)};
}

// A column wide enough for `chars` digits and for its header's text with
// the sort mark.
int columnWidth(const QTableView* view, int section, int chars) {
  const QFontMetrics font = view->fontMetrics();
  const QString header = view->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
  // The wider of the two texts counts, plus three average characters for the sort mark and
  // margins: digits of 80 pixels, a header of 60 and an average of 7 give 80 + 21 = 101.
  return std::max(font.horizontalAdvance(QString(chars, u'0')), font.horizontalAdvance(header)) +
         font.averageCharWidth() * 3;
}

// The folder of the statements' output: that of the last output base the
// device dialog set, else the default output folder (~/lnstm when none).
QString outputFolderOf(const std::string& base, const std::string& fallback) {
  // The base is a path with the start of a file name, so its folder is what precedes the last
  // slash: "/srv/out/estado" gives "/srv/out".
  if (!base.empty()) return QFileInfo(QString::fromStdString(base)).absolutePath();
  return fallback.empty() ? QDir::home().filePath(QStringLiteral("lnstm")) : QString::fromStdString(fallback);
}

// A SQLite file by its absolute path, so that the lists, the statements
// and the recent entry name the same file whatever the folder the desk
// runs in; a server's address as it is.
QString absoluteTarget(const QString& given) {
  if (isServerAddress(given)) return given;
  // A relative path is completed from the current folder and its ".." steps are resolved:
  // "../nomina.db" in "/datos/desk" becomes "/datos/nomina.db". Symbolic links stay as they are.
  return QDir::cleanPath(QFileInfo(given).absoluteFilePath());
}

// For as long as it lives, the thread's statements go to the default
// printer without the device dialog.
class StraightToPreview {
 public:
  explicit StraightToPreview(const std::string& printer) {
    // Besides the printer, the choice keeps its default values.
    payroll::DeviceChoice choice;
    choice.printer = printer;
    payroll::setThreadBatchDevice(choice);
  }
  // Clears the thread's choice rather than putting back a former one, so a device set before this
  // object was made is lost. It also runs when the statement throws.
  ~StraightToPreview() { payroll::clearThreadBatchDevice(); }
  StraightToPreview(const StraightToPreview&) = delete;
  StraightToPreview& operator=(const StraightToPreview&) = delete;
};

}  // namespace

// The order of the steps matters. The menus take the actions already made, applySettings and
// rebuildRecentMenu need the widgets and the menu, and updateActions touches actions, views and
// the recent menu alike. The layout comes last, because the saved state is applied to the toolbar,
// splitter and columns that exist by then.
DeskWindow::DeskWindow(StatementSession::Procedure procedure, QWidget* parent)
    : QMainWindow(parent), procedure_(std::move(procedure)) {
  setObjectName(QStringLiteral("desk"));
  setWindowIcon(lnstmIcon());
  createActions();
  createCentralWidget();
  createMenus();
  applySettings(loadUserSettings());
  rebuildRecentMenu();
  updateTitle();
  updateActions();
  tell(QStringLiteral("Abra una base de datos de nómina (Ctrl+O)."));
  restoreLayout();
}

// As the user left it; the first time, or when the saved geometry does not
// read, fitted to the screen.
void DeskWindow::restoreLayout() {
  const DeskLayout saved = loadDeskLayout();
  if (saved.geometry.isEmpty() || !restoreGeometry(saved.geometry)) fitToScreen();
  // An empty or unreadable state is refused by these calls and changes nothing, so on a first run
  // the default column widths and splitter proportions stay.
  restoreState(saved.windowState);
  split_->restoreState(saved.splitter);
  employeeView_->horizontalHeader()->restoreState(saved.employeeColumns);
  loanView_->horizontalHeader()->restoreState(saved.loanColumns);
}

void DeskWindow::fitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Sized before it is moved, since the position below is worked out from the new size.
  resizeWithinScreen(*this, firstSize(fontMetrics()));
  // Half the window's size is taken from the screen's centre: on a free area of 1920 by 1080 at
  // the origin, a window of 1040 by 700 goes to (959 - 519, 539 - 349) = (440, 190).
  move(screen->availableGeometry().center() - rect().center());
}

void DeskWindow::saveLayout() const {
  // The values go into DeskLayout by position, so their order has to follow its fields;
  // restoreLayout reads the same five back.
  saveDeskLayout({saveGeometry(), saveState(), split_->saveState(), employeeView_->horizontalHeader()->saveState(),
                  loanView_->horizontalHeader()->saveState()});
}

void DeskWindow::closeEvent(QCloseEvent* event) {
  saveLayout();
  QMainWindow::closeEvent(event);
}

DeskWindow::~DeskWindow() = default;

QString DeskWindow::statusText() const { return statusLine_->text(); }

void DeskWindow::createActions() {
  // Makes an action owned by the window and tied to its slot, which may be a member function or a
  // lambda. An empty key sequence leaves it without a shortcut. Adding it to the window also puts
  // it in actions(), the list that the shortcuts box shows.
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
  // Any server's address: PostgreSQL, MariaDB/MySQL, or ODBC.
  openServerAction_ = make(QStringLiteral("Abrir base de datos en un ser&vidor…"), "openServer",
                           QKeySequence(QStringLiteral("Ctrl+Shift+O")), &DeskWindow::askServerAddress);
  closeAction_ = make(QStringLiteral("&Cerrar base de datos"), "closeDatabase",
                      QKeySequence(QStringLiteral("Ctrl+W")), &DeskWindow::closeDatabase);
  // Leaves through close(), so that closeEvent saves the layout on this way out as well.
  quitAction_ = make(QStringLiteral("&Salir"), "quit", QKeySequence(QStringLiteral("Ctrl+Q")), &DeskWindow::close);
  quitAction_->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));

  findAction_ = make(QStringLiteral("&Buscar empleado"), "find", QKeySequence(QStringLiteral("Ctrl+F")), [this] {
    search_->setFocus(Qt::ShortcutFocusReason);
    // With the old search selected, the next key typed replaces it.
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

  previewAction_ = make(QStringLiteral("&Vista previa del estado"), "preview", QKeySequence(),
                        &DeskWindow::previewCurrentLoan);
  previewAction_->setIcon(QIcon::fromTheme(QStringLiteral("document-print-preview")));
  openFolderAction_ = make(QStringLiteral("Abrir la &carpeta de salida"), "openFolder", QKeySequence(),
                           &DeskWindow::openOutputFolder);
  openFolderAction_->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));

  manualAction_ = make(QStringLiteral("&Manual de uso"), "manual", QKeySequence(QKeySequence::HelpContents),
                       [this] { showManual(this); });
  manualAction_->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
  // actions() is asked for when the entry is chosen, so actions made after this one are in the
  // list too.
  shortcutsAction_ = make(QStringLiteral("Atajos de &teclado"), "shortcuts", QKeySequence(),
                          [this] { showShortcuts(this, actions()); });
  aboutAction_ = make(QStringLiteral("&Acerca de lnstm"), "about", QKeySequence(), [this] { showAbout(this); });
  aboutQtAction_ = make(QStringLiteral("Acerca de &Qt"), "aboutQt", QKeySequence(),
                        [this] { QMessageBox::aboutQt(this, QStringLiteral("Acerca de Qt")); });
}

void DeskWindow::createMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&Archivo"));
  file->addAction(openAction_);
  file->addAction(openServerAction_);
  // Made empty here; rebuildRecentMenu fills it and must not run earlier.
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
  statements->addAction(previewAction_);
  statements->addAction(openFolderAction_);
  statements->addSeparator();
  statements->addAction(produceSelectedAction_);
  statements->addAction(produceFoundAction_);

  QMenu* help = menuBar()->addMenu(QStringLiteral("A&yuda"));
  help->addAction(manualAction_);
  help->addAction(shortcutsAction_);
  help->addSeparator();
  help->addAction(aboutAction_);
  help->addAction(aboutQtAction_);

  // The context menu holds the same action objects as the menu bar, so updateActions enables or
  // greys an entry in both at once.
  loanMenu_ = new QMenu(this);
  loanMenu_->setObjectName(QStringLiteral("loanMenu"));
  loanMenu_->addAction(printAction_);
  loanMenu_->addAction(previewAction_);
  loanMenu_->addSeparator();
  loanMenu_->addAction(openFolderAction_);

  QToolBar* tools = addToolBar(QStringLiteral("Principal"));
  // saveState and restoreState recognise a toolbar by its object name; changing the name would
  // lose its saved place.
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
  // A temporary message would cover the label, and the new text would go unseen until it expired.
  statusBar()->clearMessage();
  statusLine_->setText(text);
  // The tool tip is rich text, so the message is escaped: a visible "<U+202E>" would otherwise be
  // taken for a tag. The pre-wrap style keeps the line breaks of a database's message.
  statusLine_->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped()));
}

// Widths that show a typical value whole, whatever the rows are (none
// when the search matches nobody): a column sized to no rows would
// collapse to its header. The columns can never be dragged to nothing.
void DeskWindow::setDefaultColumnWidths() {
  // Five average characters is the narrowest a column can be dragged.
  const int least = fontMetrics().averageCharWidth() * 5;
  // Takes pairs of a column and the number of digits it must hold; columnWidth may widen that to
  // fit the header.
  const auto widths = [least](QTableView* view, std::initializer_list<std::pair<int, int>> columns) {
    view->horizontalHeader()->setMinimumSectionSize(least);
    for (const auto& [column, chars] : columns)
      view->horizontalHeader()->resizeSection(column, columnWidth(view, column, chars));
  };
  widths(employeeView_, {{EmployeeModel::Code, 10}, {EmployeeModel::Surnames, 30}, {EmployeeModel::Names, 24}});
  // ClassDescription is left out because it stretches over whatever width the other columns leave.
  widths(loanView_, {{LoanModel::Employee, 6}, {LoanModel::Number, 10}, {LoanModel::Class, 4},
                     {LoanModel::Amount, 10}, {LoanModel::LoanDate, 10}, {LoanModel::FirstInstallment, 10},
                     {LoanModel::Term, 3}, {LoanModel::Balance, 10}});
}

void DeskWindow::createCentralWidget() {
  auto* central = new QWidget(this);

  search_ = new QLineEdit(central);
  search_->setObjectName(QStringLiteral("search"));
  search_->setPlaceholderText(QStringLiteral("Código, apellidos o nombres (sin importar tildes ni mayúsculas)"));
  search_->setClearButtonEnabled(true);
  // The keys of the search box and of both lists pass through eventFilter first, which moves the
  // focus from one to the next.
  search_->installEventFilter(this);
  auto* searchLabel = new QLabel(QStringLiteral("&Buscar empleado:"), central);
  searchLabel->setBuddy(search_);
  employeeCount_ = new QLabel(central);
  employeeCount_->setObjectName(QStringLiteral("employeeCount"));
  // Plain text, so that Qt does not try to read the content as markup.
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
  // The spare width goes to the class description instead of the last column, the balance.
  loanView_->horizontalHeader()->setStretchLastSection(false);
  loanView_->horizontalHeader()->setSectionResizeMode(LoanModel::ClassDescription, QHeaderView::Stretch);
  loanView_->installEventFilter(this);
  loanView_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(loanView_, &QWidget::customContextMenuRequested, this, &DeskWindow::showLoanMenu);
  // Needs both views with their models in place, since the widths are measured from the models'
  // headers.
  setDefaultColumnWidths();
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

  split_ = new QSplitter(Qt::Vertical, central);
  split_->setObjectName(QStringLiteral("lists"));
  split_->addWidget(employeeView_);
  split_->addWidget(loansPane);
  // Extra height is shared three to two between the employees and the loans.
  split_->setStretchFactor(0, 3);
  split_->setStretchFactor(1, 2);
  // Neither list can be dragged shut, which would leave a selection at work out of sight.
  split_->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(central);
  layout->addLayout(searchRow);
  layout->addWidget(split_, 1);
  setCentralWidget(central);

  statusLine_ = new QLabel(this);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  // What it tells holds codes, file names and the database's messages.
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long message is cut at the window's edge, never widening the window
  // past the screen; its whole text is the tool tip.
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(statusLine_, 1);

  // Connected last, because these slots write to the counts, the loans and the status line created
  // above.
  connect(search_, &QLineEdit::textChanged, this, &DeskWindow::searchChanged);
  // The selection model belongs to the model the view has now. Giving the view another model later
  // would replace it and cut these connections.
  connect(employeeView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &DeskWindow::employeeSelectionChanged);
  // Both signals are needed: printing depends on the current loan and producing on the selected
  // ones, and either can change without the other.
  connect(loanView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DeskWindow::updateActions);
  connect(loanView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &DeskWindow::updateActions);
  connect(loanView_, &QTableView::doubleClicked, this, &DeskWindow::printCurrentLoan);
  setTabOrder(search_, employeeView_);
  setTabOrder(employeeView_, loanView_);
}

// Opens the database and reads its employees before anything shown is touched, so a failure leaves
// the former database open with its lists. Returns false for a blank target or a failed opening.
// It does not look at busy_ itself; the menu slots that lead here do.
bool DeskWindow::openDatabase(const QString& target) {
  if (target.trimmed().isEmpty()) return false;
  const QString given = absoluteTarget(target.trimmed());
  std::unique_ptr<DeskReader> reader;
  std::vector<EmployeeRow> rows;
  try {
    reader = std::make_unique<DeskReader>(given.toStdString());
    rows = reader->employees();
  } catch (const std::exception& e) {
    return failedToOpen(given, qs(e.what()), false);
  }
  // The old loans go before the reader changes, so they are not on show beside another database's
  // employees.
  loans_->setLoans({});
  reader_ = std::move(reader);
  employees_->setEmployees(std::move(rows));
  // Reached only after a successful read, so a target that failed is not remembered by this call.
  rememberDatabase(given.toStdString());
  rebuildRecentMenu();
  updateTitle();
  // The text still in the search box applies to the new employees; this also selects the first
  // match and reads its loans.
  searchChanged(search_->text());
  tell(
      QStringLiteral("Base de datos %1: %2 empleados.").arg(shownName(given)).arg(employees_->totalEmployees()));
  search_->setFocus(Qt::OtherFocusReason);
  return true;
}

// Told in Spanish, one line in the status line and the engine's own text
// as the warning's detail. Always false.
bool DeskWindow::failedToOpen(const QString& target, const QString& why, bool recent) {
  const DatabaseMessage explained = explainDatabaseFailure(why);
  // The warning names the whole target, while the status line makes do with the short name.
  const QString name = visibleText(safelyShown(target));
  // Both texts go in with one call, so a "%2" inside the name is not taken for the second place.
  tell(QStringLiteral("No se abrió la base de datos %1. %2").arg(visibleText(shownName(safelyShown(target))),
                                                                statusLineOf(explained)));
  warnAbout(this,
            (recent ? QStringLiteral("No se pudo abrir la base de datos reciente %1.")
                    : QStringLiteral("No se pudo abrir la base de datos %1."))
                .arg(name),
            explained);
  return false;
}

// A recent SQLite file no longer there is told as such before any opening.
void DeskWindow::openRecent(const QString& target) {
  if (busy_) return;
  // Only a file can be looked up beforehand; for a server, the opening itself has to tell.
  if (!isServerAddress(target) && !QFileInfo::exists(target)) {
    failedToOpen(target,
                 QStringLiteral("No existe la base de datos %1: se movió, se borró o está en un disco que no está "
                                "conectado")
                     .arg(target),
                 true);
    return;
  }
  openDatabase(target);
}

void DeskWindow::closeDatabase() {
  if (busy_) return;
  // The message comes after the lists are emptied, as the last word in the status line.
  dropDatabase();
  tell(QStringLiteral("Base de datos cerrada."));
}

// Empties the lists and lets the reader go, without a message: the callers tell why. With no
// reader and no employees, the searchChanged at the end reads nothing; it sets the counts to zero
// and greys the actions. That also lets it run from inside a failed loans read without starting
// another.
void DeskWindow::dropDatabase() {
  loans_->setLoans({});
  employees_->setEmployees({});
  reader_.reset();
  // After the reset, since the title names the database for as long as reader_ is set.
  updateTitle();
  searchChanged(search_->text());
}

// The lists never go on showing what a failed read could not confirm: a
// database that must be opened again is closed, and the status line says
// so; otherwise the failure is told and the next action reads again.
void DeskWindow::readFailed(const std::exception& e) {
  // An exception of another type gives null here and is told by its own text, with the database
  // left open.
  const auto* failure = dynamic_cast<const ReadFailure*>(&e);
  if (failure && failure->mustReopen) dropDatabase();
  // Without an engine's text there is nothing to explain, and the message is shown whole.
  if (!failure || failure->engineText.empty()) {
    tell(visibleText(qs(e.what())));
    return;
  }
  // The engine's text only behind the Spanish, in the tool tip.
  const DatabaseMessage explained = explainDatabaseFailure(qs(failure->engineText));
  tell(visibleText(qs(failure->lead)) + QStringLiteral(". ") + statusLineOf(explained));
  // Must follow tell(), which sets the tool tip to the shorter text of the status line.
  statusLine_->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                              .arg(visibleText(qs(e.what())).toHtmlEscaped()));
}

void DeskWindow::chooseSqliteFile() {
  if (busy_) return;
  QString start = QDir::homePath();
  // The dialog starts in the folder of the first file among the recent databases, skipping
  // servers; with no file there, in the home folder.
  for (const std::string& recent : settings_.recentDatabases)
    if (!payroll::data::isServerAddress(recent)) {
      start = QFileInfo(qs(recent)).absolutePath();
      break;
    }
  const QString path =
      chooseExistingFile(this, QStringLiteral("Abrir base de datos"), start,
                         QStringLiteral("Bases de datos SQLite (*.sqlite *.sqlite3 *.db);;Todos los archivos (*)"));
  // An empty path means that the dialog was cancelled.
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
  // Cancelling, or accepting a blank line, leaves the current database as it is.
  if (ok && !address.trimmed().isEmpty()) openDatabase(address);
}

void DeskWindow::rebuildRecentMenu() {
  recentMenu_->clear();
  // Only the recent list is taken anew from the saved settings; the other values in settings_ stay
  // as applySettings left them.
  settings_.recentDatabases = loadUserSettings().recentDatabases;
  int n = 0;
  for (const std::string& target : settings_.recentDatabases) {
    ++n;
    // The first nine entries get their number as access key, "&1" to "&9"; a tenth would need two
    // digits and is shown as the bare target.
    const QString text = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(qs(target)) : qs(target);
    QAction* action = recentMenu_->addAction(text);
    // The action keeps its own copy, because the list it comes from is replaced at the next
    // rebuild.
    const QString path = qs(target);
    connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
  }
  // A greyed entry shows that the list is empty, where a bare menu would open to nothing.
  if (n == 0) recentMenu_->addAction(QStringLiteral("(ninguna)"))->setEnabled(false);
}

void DeskWindow::refresh() {
  if (!reader_ || busy_) return;
  try {
    // The read finishes before the model is touched, and the model keeps the search.
    employees_->setEmployees(reader_->employees());
  } catch (const std::exception& e) {
    loans_->setLoans({});
    employees_->setEmployees({});
    // With no employees left, this empties the loans and sets the count to "0 de 0", which the
    // next line replaces: unread is not the same as none.
    searchChanged(search_->text());
    employeeCount_->setText(QStringLiteral("sin leer"));
    // Last, so that its message stands. If the failure closes the database, dropDatabase sets the
    // count back to "0 de 0".
    readFailed(e);
    return;
  }
  // Asking clears the mark, so it is taken before searchChanged, whose loans read checks the file
  // again and may set it anew.
  const bool replaced = reader_->sourceReplaced();
  searchChanged(search_->text());
  if (!reader_) return;  // the loans' read failed and closed it
  tell((replaced ? QStringLiteral("El archivo de la base de datos %1 fue reemplazado en el disco; listas leídas del "
                                  "archivo nuevo: %2 empleados.")
                       .arg(visibleText(shownName(qs(reader_->target()))))
                 : QStringLiteral("Listas actualizadas: %1 empleados."))
           .arg(employees_->totalEmployees()));
}

void DeskWindow::searchChanged(const QString& typed) {
  // Resets the model, which clears the view's selection without a selectionChanged signal.
  employees_->setSearch(typed);
  // Selecting the first row raises the signal that reads its loans. With no match no signal comes,
  // so employeeSelectionChanged is called directly; otherwise the loans of the former selection
  // would stay on show.
  if (employees_->rowCount() > 0)
    employeeView_->selectRow(0);
  else
    employeeSelectionChanged();
  employeeCount_->setText(QStringLiteral("%1 de %2").arg(employees_->rowCount()).arg(employees_->totalEmployees()));
  updateActions();
}

void DeskWindow::employeeSelectionChanged() {
  QStringList codes;
  // The view may be sorted, so its rows are mapped to the model's before employee() is asked. The
  // codes are the stored ones, not the visible text, as the query has to match them.
  for (const int row : selectedSourceRows(employeeView_)) codes << employees_->employee(row).code;
  std::vector<LoanRow> rows;
  bool read = true;
  // With no reader or no selection nothing is read, and the empty rows below clear the list.
  if (reader_ && !codes.isEmpty()) {
    try {
      rows = reader_->loansOf(codes);
    } catch (const std::exception& e) {
      read = false;
      // Emptied before readFailed, which may close the database and come back into this method
      // through searchChanged. That inner call finds no reader and ends without a read.
      loans_->setLoans({});
      readFailed(e);
    }
  }
  loans_->setLoans(std::move(rows));
  // The first loan becomes current, so that printing is ready without another click.
  if (loans_->rowCount() > 0) loanView_->selectRow(0);
  // An empty list after a failed read is no employee without loans.
  if (!read)
    loanCount_->setText(QStringLiteral("préstamos sin leer"));
  else
    loanCount_->setText(loans_->rowCount() == 1 ? QStringLiteral("1 préstamo")
                                                : QStringLiteral("%1 préstamos").arg(loans_->rowCount()));
  // Needed even when no loan was selected, since replacing the loans sends no selection signal.
  updateActions();
}

// Works out what is enabled from reader_, busy_, the rows and the selection. Nothing watches busy_
// or reader_, so code that changes them has to call this afterwards.
void DeskWindow::updateActions() {
  const bool open = reader_ != nullptr && !busy_;
  openAction_->setEnabled(!busy_);
  openServerAction_->setEnabled(!busy_);
  recentMenu_->setEnabled(!busy_);
  closeAction_->setEnabled(open);
  refreshAction_->setEnabled(open);
  selectAllLoansAction_->setEnabled(open && loans_->rowCount() > 0);
  // Printing takes the current loan and the next action the selected ones, which need not be the
  // same.
  printAction_->setEnabled(open && loanView_->currentIndex().isValid());
  produceSelectedAction_->setEnabled(open && loanView_->selectionModel()->hasSelection());
  // Asks for employees, not loans: whether they have loans is known only after produceAllFound has
  // read them.
  produceFoundAction_->setEnabled(open && employees_->rowCount() > 0);
  settingsAction_->setEnabled(!busy_);
  previewAction_->setEnabled(printAction_->isEnabled());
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
  // The shared fields hold the program's own encoding, so the text is converted first and its
  // length is measured on the result.
  const std::string printer = rt::fromUtf8(settings.printer);
  // Held to the end of the method, as SYF is shared with the statements.
  const auto lock = payroll::lockGlobals();
  // A name longer than the field is left out rather than cut, since a cut name would be another
  // printer's; the former value stays.
  if (printer.size() <= decltype(SYF.SAVPRINTER)::width) SYF.SAVPRINTER = printer;
  // With no folder set, the output base already in SYF is kept.
  if (!settings.outputFolder.empty()) {
    const std::string base = rt::fromUtf8(payroll::defaultOutputBase({}, settings.outputFolder));
    if (base.size() <= decltype(SYF.TMPFILE)::width) SYF.TMPFILE = base;
  }
}

// Builds a request from the codes as stored and the user's settings. produce() calls it with both
// codes empty to get the part common to a whole batch.
StatementRequest DeskWindow::requestFor(const QString& employee, const QString& loan) const {
  StatementRequest r;
  r.employee = employee.toStdString();
  r.loan = loan.toStdString();
  // Set only when the user chose a header; otherwise the request keeps its own default.
  if (!settings_.pageHeader.empty()) r.pageHeader = settings_.pageHeader;
  r.company = settings_.company;
  r.user = settings_.user.empty() ? loginName() : settings_.user;
  return r;
}

// The loan the clerk is on; none told in the status line.
const LoanRow* DeskWindow::currentLoan() {
  const int row = currentSourceRow(loanView_);
  if (row < 0) {
    tell(QStringLiteral("Elija el préstamo cuyo estado quiere imprimir."));
    return nullptr;
  }
  // Points into the model's rows and is valid until the loans are next replaced.
  return &loans_->loan(row);
}

void DeskWindow::printCurrentLoan() {
  // Tested here as well as in updateActions, because a double click or Enter on the list gets here
  // without going through the action.
  if (busy_ || !reader_) return;
  if (const LoanRow* loan = currentLoan()) printLoan(*loan);
}

void DeskWindow::previewCurrentLoan() {
  if (busy_ || !reader_) return;
  const LoanRow* loan = currentLoan();
  if (!loan) return;
  // Has to be a named variable: it must live until printLoan returns, and a temporary would clear
  // the device choice before the statement started.
  const StraightToPreview straight(settings_.printer);
  printLoan(*loan);
}

void DeskWindow::printLoan(const LoanRow& listed) {
  // The row given lies inside the model, and listsStillCurrent may refresh the lists and destroy
  // it.
  const LoanRow loan = listed;  // the lists may be read again below
  if (!listsStillCurrent()) return;
  StatementResult result;
  {
    const Busy busy(busy_);
    // Called with busy_ already set, so the actions are greyed while the statement runs.
    updateActions();
    tell(QStringLiteral("Imprimiendo el estado del préstamo %1 del empleado %2…")
             .arg(visibleText(loan.number), visibleText(loan.employee)));
    try {
      // The session gets the target and not the reader's connection, which stays with the lists.
      StatementSession session(reader_->target(), procedure_);
      result = session.print(requestFor(loan.employee, loan.number));
    } catch (const std::exception& e) {
      // An exception becomes a result like the others, so one message path below covers success
      // and failure.
      result = {CallOutcome::NotRun, e.what(), {}};
    }
  }
  // Outside the block above: busy_ must be false again, or the actions would stay grey.
  updateActions();
  tell(describeStatement(result, loan.employee, loan.number));
}

void DeskWindow::showLoanMenu(const QPoint& at) {
  // The entries act on the current loan, so a right click first makes the row under the pointer
  // current. A click below the rows keeps the former one.
  if (loanView_->indexAt(at).isValid()) loanView_->setCurrentIndex(loanView_->indexAt(at));
  updateActions();
  loanMenu_->popup(loanView_->viewport()->mapToGlobal(at));
}

// Where the last statement went (the device dialog's last output base),
// else the default output folder.
void DeskWindow::openOutputFolder() {
  std::string base;
  {
    // The lock covers just the copy of the shared field and is released before the desktop is
    // asked to open the folder.
    const auto lock = payroll::lockGlobals();
    // The field is trimmed, as padding at its end would otherwise count as part of the path.
    base = rt::toUtf8(payroll::SYF.TMPFILE.trimmed());
  }
  const QString folder = outputFolderOf(base, settings_.outputFolder);
  // A missing folder is told and not created here.
  if (!QFileInfo(folder).isDir()) {
    tell(QStringLiteral("La carpeta de salida %1 todavía no existe: se crea al escribir el primer estado.")
             .arg(visibleText(folder)));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    tell(QStringLiteral("No se pudo abrir la carpeta %1: no hay un programa de archivos que la muestre.")
             .arg(visibleText(folder)));
  else
    tell(QStringLiteral("Carpeta de salida: %1").arg(visibleText(folder)));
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
  // The mark may also come from an earlier loans read, made when an employee was selected; the
  // employees on show would then still be those of the old file.
  if (!reader_->sourceReplaced()) return true;
  refresh();
  // False even when the refresh succeeded: what the user had chosen came from the old lists, so
  // the caller must not go on with it.
  return false;
}

void DeskWindow::produceSelectedLoans() {
  if (busy_ || !reader_) return;
  std::vector<BatchItem> items;
  // The codes are copied before the check below, which may replace the rows they come from.
  for (const int row : selectedSourceRows(loanView_))
    items.push_back({loans_->loan(row).employee, loans_->loan(row).number});
  if (items.empty()) {
    tell(QStringLiteral("Seleccione los préstamos cuyos estados quiere producir."));
    return;
  }
  // On false the user has already been told why, and the copied items are dropped.
  if (!listsStillCurrent()) return;
  produce(std::move(items));
}

void DeskWindow::produceAllFound() {
  if (busy_ || !reader_) return;
  QStringList codes;  // in the order shown
  for (const int row : shownSourceRows(employeeView_)) codes << employees_->employee(row).code;
  std::vector<BatchItem> items;
  try {
    // Read from the database and not taken from the loans list, which holds just those of the
    // selected employees. The items follow the order of the employees shown, and within one
    // employee the loan number; 64 employees or more are read in a single query.
    for (const LoanRow& loan : reader_->loansOf(codes)) items.push_back({loan.employee, loan.number});
  } catch (const std::exception& e) {
    readFailed(e);
    return;
  }
  // Stops before the dialog, which would otherwise offer to produce nothing.
  if (items.empty()) {
    tell(QStringLiteral("Los empleados encontrados no tienen préstamos."));
    return;
  }
  produce(std::move(items));
}

void DeskWindow::produce(std::vector<BatchItem> items) {
  const QString defaultFolder =
      settings_.outputFolder.empty() ? QDir::home().filePath(QStringLiteral("lnstm")) : qs(settings_.outputFolder);
  ProduceDialog ask(static_cast<int>(items.size()), defaultFolder, this);
  // Cancelling here leaves the results of the last batch as they were.
  if (ask.exec() != QDialog::Accepted) return;
  // The items move into the job; from here on they are read from job.items, and the parameter must
  // not be used.
  BatchJob job{std::move(items), ask.folder(), ask.format(), settings_.printer};
  const int total = static_cast<int>(job.items.size());
  bool folderLost = false;
  {
    // Declared before the progress dialog, so the dialog is destroyed first and busy_ is cleared
    // after it.
    const Busy busy(busy_);
    updateActions();
    QProgressDialog progress(QStringLiteral("Produciendo los estados…"), QStringLiteral("Cancelar"), 0, total, this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowTitle(QStringLiteral("Producir estados — lnstm"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once, without Qt's usual wait for a long operation.
    progress.setMinimumDuration(0);
    // Reaching the last step neither hides nor resets the dialog; it goes away at the end of this
    // block.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto* label = new QLabel(&progress);  // it names the loans: plain text
    label->setTextFormat(Qt::PlainText);
    // The dialog takes over the label. The text is set afterwards, as setLabelText writes to the
    // label in place.
    progress.setLabel(label);
    progress.setLabelText(QStringLiteral("Produciendo los estados…"));
    // Takes the number of statements done and returns whether to go on. With 3 in all, done = 0
    // shows "Estado 1 de 3" and names the first item; done = 3 has no item to name, so the test
    // keeps the index in range and just the bar moves.
    const auto proceed = [&](int done) {
      if (done < total)
        progress.setLabelText(QStringLiteral("Estado %1 de %2: préstamo %3 del empleado %4")
                                  .arg(done + 1)
                                  .arg(total)
                                  .arg(visibleText(job.items[static_cast<std::size_t>(done)].loan),
                                       visibleText(job.items[static_cast<std::size_t>(done)].employee)));
      // For a modal dialog setValue also handles waiting events, which is how a click on
      // "Cancelar" gets in; it therefore comes before the question whether it was cancelled.
      progress.setValue(done);
      return !progress.wasCanceled();
    };
    try {
      StatementSession session(reader_->target(), procedure_);
      // The request passed has no employee or loan; those are in the job's items.
      BatchRun run = produceStatements(job, session, requestFor({}, {}), proceed);
      lastResults_ = std::move(run.results);
      folderLost = run.folderLost;
    } catch (const std::exception& e) {
      lastResults_.clear();
      // A failure of the whole batch is recorded once per item, so the results still account for
      // all the statements asked for.
      for (const BatchItem& item : job.items) lastResults_.push_back({item, CallOutcome::NotRun, qs(e.what()), {}});
    }
  }
  updateActions();

  int produced = 0;
  bool cancelled = false;
  for (const BatchResult& r : lastResults_) {
    // Counted from the outcomes, so the summary agrees with the results dialog opened below.
    produced += r.outcome == CallOutcome::Produced ? 1 : 0;
    cancelled = cancelled || r.outcome == CallOutcome::Cancelled;
  }
  QString summary = QStringLiteral("%1 de %2 estados producidos en %3.")
                        .arg(produced)
                        .arg(total)
                        .arg(QDir::toNativeSeparators(job.folder));
  if (cancelled) summary += QStringLiteral(" Cancelado por el usuario.");
  if (folderLost)
    summary += QStringLiteral(" La carpeta desapareció durante la producción: se detuvo, y solo se listan los "
                              "archivos que están.");
  tell(summary);
  // Shown without blocking the window; it deletes itself when closed, so no pointer to it is kept.
  auto* results = new ResultsDialog(lastResults_, job.folder, this);
  results->setAttribute(Qt::WA_DeleteOnClose);
  results->show();
}

void DeskWindow::showSettings() {
  if (busy_) return;
  // Stays empty without a database or after a failed read, and the dialog opens all the same.
  std::vector<std::pair<QString, QString>> headers;
  if (reader_) {
    try {
      for (const PageHeaderRow& h : reader_->pageHeaders()) headers.emplace_back(h.code, h.description);
    } catch (const std::exception& e) {
      readFailed(e);
    }
  }
  // Starts from the saved settings, so changes saved since the window loaded its own copy are
  // included.
  SettingsDialog dialog(loadUserSettings(), headers, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // What was saved is read back and applied to settings_ and the shared printer and output fields.
  applySettings(loadUserSettings());
  tell(QStringLiteral("Preferencias guardadas."));
}

// Handles the keys that lead from the search to the employees, on to the loans and to printing.
// Returning true keeps the key from the widget; the rest goes on to Qt's own handling.
bool DeskWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // With no employee found the key is left to the search box, as there is no row to move to.
    if ((isEnter(event) || key == Qt::Key_Down) && employees_->rowCount() > 0) {
      employeeView_->setFocus(Qt::OtherFocusReason);
      return true;
    }
    // Escape clears a search that has text; in an empty box it is passed on.
    if (key == Qt::Key_Escape && !search_->text().isEmpty()) {
      search_->clear();
      return true;
    }
  } else if (watched == employeeView_ && isEnter(event)) {
    // Enter is used up even when there are no loans, so the list does not act on it by itself.
    if (loans_->rowCount() > 0) loanView_->setFocus(Qt::OtherFocusReason);
    return true;
  } else if (watched == loanView_ && isEnter(event)) {
    printCurrentLoan();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace app
