// The desk's two lists as Qt item models: the employees found and the loans
// of the employees selected. Each column gives its value to sort by under
// ListSorting::SortRole (list_views.h): numbers and dates as such.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "programs/desk/desk_reader.h"
#include "programs/desk/employee_search.h"

namespace app {

// The employees of an index that match the search text.
class EmployeeModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Code, Surnames, Names, ColumnCount };

  explicit EmployeeModel(QObject* parent = nullptr);

  void setEmployees(std::vector<EmployeeRow> employees);  // the search is kept
  void setSearch(const QString& typed);
  const QString& search() const { return search_; }

  const EmployeeRow& employee(int row) const;
  int totalEmployees() const { return index_.size(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  EmployeeIndex index_;
  QString search_;
  std::vector<int> found_;
};

class LoanModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Employee, Number, Class, ClassDescription, Amount, LoanDate, FirstInstallment, Term, Balance,
                ColumnCount };

  explicit LoanModel(QObject* parent = nullptr);

  void setLoans(std::vector<LoanRow> loans);
  const LoanRow& loan(int row) const { return loans_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  static QVariant sortValue(const LoanRow& loan, int column);

  std::vector<LoanRow> loans_;
};

// Amounts and dates as the statement prints them: 3,000,000 and 15.02.2021.
QString amountText(const std::optional<double>& amount);
// A text from the database as the desk shows it: every bidirectional
// control (the embeddings, overrides and isolates, the marks) as a
// visible "<U+202E>", so that a code shows the characters it holds in the
// order they are held ("R<U+202E>21", never "R12"); the text itself, kept
// for the lookups, is not changed.
QString visibleText(const QString& text);
QString dateText(const QDate& date);

}  // namespace app
