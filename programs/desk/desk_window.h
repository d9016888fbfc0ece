// The desk's main window: a payroll database open, its employees found as
// the user types, the loans of the employees selected, and the statements
// printed one at a time (the module's own windows: device dialog, progress
// window, preview) or produced into a folder several at once.
//
// The lists are read by the desk's own DeskReader; the statements run
// through a StatementSession, on the data library's connection of this
// thread, opened for each print or run of prints and closed after it.
//
// The window opens at the size it was left at (its geometry, the splitter
// between the lists and the lists' columns are kept in the user's
// settings file when it closes), the first time at a size fitted to the
// screen.
#pragma once

#include <QMainWindow>

#include <exception>
#include <memory>
#include <vector>

#include "programs/desk/batch_production.h"
#include "programs/call/statement_call.h"
#include "programs/settings/user_settings.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;

namespace app {

class DeskReader;
class EmployeeModel;
class LoanModel;
struct LoanRow;

class DeskWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `procedure` calls the statement module (LNSTM) once.
  explicit DeskWindow(StatementSession::Procedure procedure, QWidget* parent = nullptr);
  ~DeskWindow() override;

  // Opens the database for the lists and remembers it among the recent
  // ones; false, told in a warning and the status line, when it cannot be
  // opened or holds no employees table.
  bool openDatabase(const QString& target);
  void closeDatabase();

  // Prints the statement of the current loan ("Imprimir estado", Enter).
  void printCurrentLoan();
  // The current loan's statement straight into the preview, without the
  // device dialog; "Imprimir" there prints on the default printer.
  void previewCurrentLoan();
  // Produce the statements of the selected loans, or of every loan of
  // the employees the search shows, into a folder the user chooses.
  void produceSelectedLoans();
  void produceAllFound();

  // What the status line says.
  QString statusText() const;

  // The result list of the last run of statements into a folder.
  const std::vector<BatchResult>& lastResults() const { return lastResults_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createActions();
  void createMenus();
  void createCentralWidget();
  void setDefaultColumnWidths();
  void restoreLayout();
  void fitToScreen();
  void saveLayout() const;
  void chooseSqliteFile();
  void askServerAddress();
  void rebuildRecentMenu();
  void openRecent(const QString& target);
  bool failedToOpen(const QString& target, const QString& why, bool recent);
  void refresh();
  void dropDatabase();
  void readFailed(const std::exception& e);
  bool listsStillCurrent();
  void showSettings();
  void showLoanMenu(const QPoint& at);
  void openOutputFolder();

  void searchChanged(const QString& typed);
  void employeeSelectionChanged();
  void updateActions();
  void updateTitle();
  void applySettings(const UserSettings& settings);
  void tell(const QString& text);

  StatementRequest requestFor(const QString& employee, const QString& loan) const;
  void printLoan(const LoanRow& loan);
  const LoanRow* currentLoan();
  void produce(std::vector<BatchItem> items);

  StatementSession::Procedure procedure_;
  UserSettings settings_;
  std::unique_ptr<DeskReader> reader_;
  std::vector<BatchResult> lastResults_;
  bool busy_ = false;

  EmployeeModel* employees_ = nullptr;
  LoanModel* loans_ = nullptr;
  QLineEdit* search_ = nullptr;
  QTableView* employeeView_ = nullptr;
  QTableView* loanView_ = nullptr;
  QLabel* employeeCount_ = nullptr;
  QLabel* loanCount_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QSplitter* split_ = nullptr;
  QMenu* loanMenu_ = nullptr;

  QMenu* recentMenu_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* openServerAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QAction* quitAction_ = nullptr;
  QAction* findAction_ = nullptr;
  QAction* refreshAction_ = nullptr;
  QAction* selectAllLoansAction_ = nullptr;
  QAction* settingsAction_ = nullptr;
  QAction* printAction_ = nullptr;
  QAction* produceSelectedAction_ = nullptr;
  QAction* produceFoundAction_ = nullptr;
  QAction* previewAction_ = nullptr;
  QAction* openFolderAction_ = nullptr;
  QAction* manualAction_ = nullptr;
  QAction* shortcutsAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* aboutQtAction_ = nullptr;
};

}  // namespace app
