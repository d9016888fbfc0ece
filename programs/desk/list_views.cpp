// The desk's lists (see list_views.h).
#include "programs/desk/list_views.h"

#include <QCollator>
#include <QDate>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTableView>

#include <algorithm>

namespace app {
namespace {

// Builds table views that sort through a proxy and frame their current row, and turns the rows
// shown back into rows of the source model. newListView joins the parts: the proxy compares values
// with this collator, the delegate draws the frame cell by cell, and the event filter and a
// selection signal ask for the repaints. The row functions at the end need a view whose model is a
// QSortFilterProxyModel, as newListView leaves it, because they map through that proxy.
const QCollator& readingOrder() {
  static const QCollator collator = [] {
    QCollator c{QLocale(QLocale::Spanish)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    c.setIgnorePunctuation(false);
    return c;
  }();
  return collator;
}

// Repaints the frame, which spans every cell of the row, when the focus
// comes or goes.
class FocusRepaint : public QObject {
 public:
  explicit FocusRepaint(QTableView* view) : QObject(view), view_(view) {}

 protected:
  // Returning false lets the event go on to the view, which still handles its focus as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) view_->viewport()->update();
    return false;
  }

 private:
  QTableView* view_;
};

const QSortFilterProxyModel* sorting(const QTableView* view) {
  return qobject_cast<const QSortFilterProxyModel*>(view->model());
}

}  // namespace

ListSorting::ListSorting(QObject* parent) : QSortFilterProxyModel(parent) { setSortRole(SortRole); }

// Two invalid values count as equal, neither less than the other, which keeps the order strict as
// sorting requires. A descending sort swaps the operands, so there the blanks go last.
bool ListSorting::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = left.data(SortRole);
  const QVariant b = right.data(SortRole);
  // Nothing (no number, no date) goes first, as a blank does.
  if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
  if (a.metaType().id() == QMetaType::QString)
    return readingOrder().compare(a.toString(), b.toString()) < 0;
  return QVariant::compare(a, b) == QPartialOrdering::Less;
}

CurrentRowFrame::CurrentRowFrame(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

void CurrentRowFrame::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem plain = option;
  plain.state &= ~QStyle::State_HasFocus;  // the frame below stands for it
  QStyledItemDelegate::paint(painter, plain, index);
  // Without a current cell the row is -1, which no painted cell has, so no frame is drawn.
  if (index.row() != view_->currentIndex().row()) return;
  const bool focused = view_->hasFocus();
  const int width = focused ? 3 : 1;
  QPen pen(option.palette.color(QPalette::Active, QPalette::Text), width);
  pen.setJoinStyle(Qt::MiterJoin);
  painter->save();
  painter->setPen(pen);
  // Moves the lines inwards so that the stroke stays inside the cell: a width of 3 lowers the top
  // by 1 and raises the bottom by 2, a width of 1 moves them by 0 and 1.
  const QRect r = option.rect.adjusted(0, width / 2, 0, -(width + 1) / 2);
  painter->drawLine(r.topLeft(), r.topRight());
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  // Each cell draws its own piece of the top and bottom; only the first and last columns add a
  // side, so the pieces join into one frame around the row.
  if (index.column() == 0) painter->drawLine(r.topLeft() + QPoint(width / 2, 0), r.bottomLeft() + QPoint(width / 2, 0));
  if (index.column() == index.model()->columnCount() - 1)
    painter->drawLine(r.topRight() - QPoint((width - 1) / 2, 0), r.bottomRight() - QPoint((width - 1) / 2, 0));
  painter->restore();
}

QTableView* newListView(QAbstractItemModel* model, const char* name, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setObjectName(QLatin1String(name));
  auto* sorted = new ListSorting(view);
  sorted->setSourceModel(model);
  // setModel also gives the view its selection model, so it must come before the connection made
  // below. Another model set later would bring a new selection model without that connection.
  view->setModel(sorted);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->setTabKeyNavigation(false);
  view->setWordWrap(false);  // one line a row, cut with an ellipsis
  // The view does not take ownership of its delegate; passing the view as parent is what gets it
  // deleted.
  view->setItemDelegate(new CurrentRowFrame(view));
  view->installEventFilter(new FocusRepaint(view));
  view->verticalHeader()->hide();
  QHeaderView* header = view->horizontalHeader();
  header->setStretchLastSection(true);
  header->setHighlightSections(false);
  header->setSortIndicator(-1, Qt::AscendingOrder);  // the model's own order until a header is clicked
  header->setSortIndicatorShown(true);
  // Enabling sorting sorts at once by the header's indicator, so the -1 has to be in place before
  // this call.
  view->setSortingEnabled(true);
  // The signal stays quiet while the current cell moves along its row, where the frame does not
  // change.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view->viewport(),
                   qOverload<>(&QWidget::update));
  return view;
}

std::vector<int> selectedSourceRows(const QTableView* view) {
  // selectedRows() promises no order, hence the sort on the first of each pair: shown row 2 from
  // source 7 and shown row 0 from source 9 give 9, 7.
  std::vector<std::pair<int, int>> shownAndSource;  // sorted by the row shown
  for (const QModelIndex& index : view->selectionModel()->selectedRows())
    shownAndSource.emplace_back(index.row(), sorting(view)->mapToSource(index).row());
  std::sort(shownAndSource.begin(), shownAndSource.end());
  std::vector<int> rows;
  for (const auto& [shown, source] : shownAndSource) rows.push_back(source);
  return rows;
}

int currentSourceRow(const QTableView* view) {
  const QModelIndex current = view->currentIndex();
  return current.isValid() ? sorting(view)->mapToSource(current).row() : -1;
}

std::vector<int> shownSourceRows(const QTableView* view) {
  const QSortFilterProxyModel* proxy = sorting(view);
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(proxy->rowCount()));
  for (int row = 0; row < proxy->rowCount(); ++row) rows.push_back(proxy->mapToSource(proxy->index(row, 0)).row());
  return rows;
}

}  // namespace app
