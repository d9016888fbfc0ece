// The desk's two small dialogs around producing statements into a folder:
// where and in which form ("Producir estados"), and what came of each one
// ("Resultado").
#pragma once

#include <QDialog>

#include <vector>

#include "programs/desk/batch_production.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace app {

class ProduceDialog : public QDialog {
  Q_OBJECT

 public:
  ProduceDialog(int statements, const QString& folder, QWidget* parent = nullptr);

  QString folder() const;
  BatchFormat format() const;

  // A folder is required, and must exist or be made.
  void accept() override;

 private:
  void chooseFolder();

  QLineEdit* folder_ = nullptr;
  QComboBox* format_ = nullptr;
  QLabel* error_ = nullptr;
};

// The result list: one row per loan with its outcome, message and file.
class ResultsDialog : public QDialog {
  Q_OBJECT

 public:
  ResultsDialog(const std::vector<BatchResult>& results, const QString& folder, QWidget* parent = nullptr);

  enum Column { EmployeeColumn, LoanColumn, OutcomeColumn, MessageColumn, FileColumn, ColumnCount };
};

}  // namespace app
