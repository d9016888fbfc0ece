// The desk's item models (see desk_models.h).
#include "programs/desk/desk_models.h"

#include <QLocale>

#include "programs/desk/list_views.h"

#include <algorithm>
#include <cmath>

namespace app {

// Turns the employees and loans read from the database into two flat tables for the views, with
// the text shown and the value sorted by. Employees go into an index, and found_ holds the
// positions that match the search, so a table row is looked up through found_ first; loans sit in
// a plain vector. New rows or a new search are put in place inside a model reset. Database text
// passes through visibleText on its way to a cell, while employee() and loan() hand out the stored
// rows unchanged.
QString amountText(const std::optional<double>& amount) {
  if (!amount) return QStringLiteral("?");
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  const double rounded = std::round(*amount);
  // An amount within half a cent of a whole number loses its decimals: 1500.004 gives "1,500",
  // while 1500.5 goes on to the next line and gives "1,500.50".
  if (std::abs(*amount - rounded) < 0.005) return english.toString(rounded, 'f', 0);
  return english.toString(*amount, 'f', 2);
}

namespace {

// Both ends of the two ranges count. Testing single UTF-16 units is enough, because these
// characters lie below the surrogates.
bool isBidiControl(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString visibleText(const QString& text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return isBidiControl(c.unicode()); })) return text;
  QString shown;
  // Room for two markers of eight characters, such as "<U+202E>"; with more of them the string
  // simply grows.
  shown.reserve(text.size() + 16);
  for (const QChar c : text) {
    // The padding keeps four digits: 0x061C prints as "61c", then "61C", and is shown as
    // "<U+061C>".
    if (isBidiControl(c.unicode()))
      shown += QStringLiteral("<U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'>';
    else
      shown += c;
  }
  return shown;
}

// A missing date leaves the cell blank, unlike a missing amount, which shows "?".
QString dateText(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

EmployeeModel::EmployeeModel(QObject* parent) : QAbstractTableModel(parent) {}

void EmployeeModel::setEmployees(std::vector<EmployeeRow> employees) {
  beginResetModel();
  index_.setEmployees(std::move(employees));
  // The old positions mean nothing in the new index, so the kept search is run again before the
  // reset ends.
  found_ = index_.find(search_);
  endResetModel();
}

void EmployeeModel::setSearch(const QString& typed) {
  // The reset makes the views drop their selection, so the caller has to select a row again, as
  // DeskWindow::searchChanged does.
  beginResetModel();
  search_ = typed;
  found_ = index_.find(search_);
  endResetModel();
}

// The row counts within the matches, from 0 to rowCount() - 1, and is this model's own: a row of a
// sorted view must be mapped back first.
const EmployeeRow& EmployeeModel::employee(int row) const {
  return index_.at(found_[static_cast<std::size_t>(row)]);
}

int EmployeeModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(found_.size());
}

int EmployeeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant EmployeeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != ListSorting::SortRole)) return {};
  const EmployeeRow& e = employee(index.row());
  switch (index.column()) {
    case Code: return visibleText(e.code);
    case Surnames: return visibleText(e.surnames);
    case Names: return visibleText(e.names);
    default: return {};
  }
}

QVariant EmployeeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers and other roles keep Qt's defaults.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case Code: return QStringLiteral("Código");
    case Surnames: return QStringLiteral("Apellidos");
    case Names: return QStringLiteral("Nombres");
    default: return {};
  }
}

LoanModel::LoanModel(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

template <class T>
QVariant valueOrNothing(const std::optional<T>& v) {
  // An empty variant keeps a missing value apart from a real 0 when sorting.
  return v ? QVariant::fromValue(*v) : QVariant();
}

QVariant dateOrNothing(const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(); }

}  // namespace

// Numbers and dates sort by their value, a missing one first.
QVariant LoanModel::sortValue(const LoanRow& l, int column) {
  switch (column) {
    case Employee: return visibleText(l.employee);
    case Number: return visibleText(l.number);
    case Class: return visibleText(l.loanClass);
    case ClassDescription: return visibleText(l.classDescription);
    // Sorted as text, "1,000,000" would come before "250,000"; as a number it comes after.
    case Amount: return valueOrNothing(l.amount);
    // The text "01.03.2021" would sort before "15.02.2021", though it is the later day.
    case LoanDate: return dateOrNothing(l.loanDate);
    case FirstInstallment: return dateOrNothing(l.firstInstallment);
    case Term: return valueOrNothing(l.term);
    case Balance: return valueOrNothing(l.balance);
    default: return {};
  }
}

// References obtained from loan() end here, so a caller that may trigger a new read has to copy
// the row first.
void LoanModel::setLoans(std::vector<LoanRow> loans) {
  beginResetModel();
  loans_ = std::move(loans);
  endResetModel();
}

int LoanModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(loans_.size());
}

int LoanModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LoanModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  const bool numeric = column == Amount || column == Term || column == Balance;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
  if (role == ListSorting::SortRole) return sortValue(loan(index.row()), column);
  if (role != Qt::DisplayRole) return {};
  const LoanRow& l = loan(index.row());
  switch (column) {
    case Employee: return visibleText(l.employee);
    case Number: return visibleText(l.number);
    case Class: return visibleText(l.loanClass);
    case ClassDescription: return visibleText(l.classDescription);
    case Amount: return amountText(l.amount);
    case LoanDate: return dateText(l.loanDate);
    case FirstInstallment: return dateText(l.firstInstallment);
    // A NULL term was read as 0 and shows "0"; the "?" stands for a column whose content is no
    // whole number.
    case Term: return l.term ? QString::number(*l.term) : QStringLiteral("?");
    case Balance: return amountText(l.balance);
    default: return {};
  }
}

QVariant LoanModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case Employee: return QStringLiteral("Empleado");
    case Number: return QStringLiteral("Préstamo");
    case Class: return QStringLiteral("Clase");
    case ClassDescription: return QStringLiteral("Descripción de la clase");
    case Amount: return QStringLiteral("Valor");
    case LoanDate: return QStringLiteral("Fecha del préstamo");
    case FirstInstallment: return QStringLiteral("Primera cuota");
    case Term: return QStringLiteral("Plazo");
    case Balance: return QStringLiteral("Saldo registrado");
    default: return {};
  }
}

}  // namespace app
