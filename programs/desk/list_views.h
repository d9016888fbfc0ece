// The desk's two lists as the clerk sees them: sortable by any column (a
// click on its header), the current row framed so that the keyboard's
// place shows at a glance, and read through a sorting proxy whose rows
// the window maps back to its models.
#pragma once

#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <vector>

class QTableView;

namespace app {

// Sorts by the values the models give under SortRole: numbers, dates and
// texts, the texts as a person reads them (without regard to case or
// accents, the digits in a code by their value: "2" before "10"). No
// column sorted, the model's own order.
class ListSorting : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  static constexpr int SortRole = Qt::UserRole + 1;
  explicit ListSorting(QObject* parent = nullptr);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// Draws the current row framed across its columns, thick while the list
// has the focus and thin without it; the style's own focus mark on one
// cell is too faint to follow.
class CurrentRowFrame : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CurrentRowFrame(QTableView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableView* view_;
};

// A list of the desk over `model`, through a ListSorting of its own
// (the view's model): rows selected whole, sorting by the headers, the
// current row framed. The view repaints its frame as the focus or the
// current row moves.
QTableView* newListView(QAbstractItemModel* model, const char* name, QWidget* parent);

// The rows of the view's source model that are selected, in the order
// shown.
std::vector<int> selectedSourceRows(const QTableView* view);
// The source row of the view's current row; -1 without one.
int currentSourceRow(const QTableView* view);
// The source rows in the order shown.
std::vector<int> shownSourceRows(const QTableView* view);

}  // namespace app
