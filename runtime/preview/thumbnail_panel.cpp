// Drawing the page pictures of the side panel on demand, and keeping the
// panel's mark on the page the view is at.
#include "runtime/preview/thumbnail_panel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <memory>

#include "runtime/preview/preview_page_view.h"
#include "runtime/wmf/metafile.h"

namespace rt {
namespace {

// Keeps a list of small page pictures in step with the page view, both ways: choosing an item
// sends the view to its page, and a page change in the view moves the mark without being sent
// back. Painting draws no page itself: it shows what the model's cache holds, blanks for the rest,
// and asks for one deferred pass that fills the cache for the pages then in view. A picture added
// is announced through dataChanged, which has its item repainted. Pages count from 1 and rows from
// 0.
constexpr int kPad = 6;
// The bound is in bytes, as is each picture's cost: 96 x 124 pixels at 4 bytes take 47,616, so
// about 528 fit, and about a quarter of that at a device pixel ratio of 2.
constexpr qsizetype kPictureBytes = 24 * 1024 * 1024;  // a few hundred pictures

}  // namespace

ThumbnailModel::ThumbnailModel(PreviewPageView& view, QObject* parent)
    : QAbstractListModel(parent), view_(view), pictures_(kPictureBytes) {
  const QSizeF paper = view.pageCount() > 0 ? view.pageInches(1) : QSizeF(8.5, 11.0);
  // A landscape page takes the width a portrait one has in height.
  const double longest = kWidth * 11.0 / 8.5;
  // The first page's shape fixes the box for all pages: 8.5 x 11 gives 96 x 124, and 11 x 8.5
  // gives 124 x 96.
  box_ = paper.width() >= paper.height()
             ? QSize(static_cast<int>(std::lround(longest)),
                     static_cast<int>(std::lround(longest * paper.height() / paper.width())))
             : QSize(kWidth, static_cast<int>(std::lround(kWidth * paper.height() / paper.width())));
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : view_.pageCount();
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int page = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole: return QString::number(page);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: return QStringLiteral("Página %1").arg(page);
    case Qt::DecorationRole: {
      // The cache owns the picture and may evict it later, so a QImage is returned by value,
      // sharing the pixels. Looking it up also marks it as recently used, which keeps painted
      // pictures longest.
      const QImage* picture = pictures_.object(page);
      return picture ? *picture : QImage();
    }
    default: return {};
  }
}

void ThumbnailModel::drawPicture(int page) {
  if (page < 1 || page > rowCount() || hasPicture(page)) return;
  auto picture = std::make_unique<QImage>(draw(page));
  // The cost is read before release() empties the pointer. The insert comes before dataChanged, so
  // that the repaint finds the picture.
  const auto cost = static_cast<qsizetype>(picture->sizeInBytes());
  pictures_.insert(page, picture.release(), cost);  // the cache owns it from here
  const QModelIndex changed = index(page - 1);
  emit dataChanged(changed, changed, {Qt::DecorationRole});
}

QImage ThumbnailModel::draw(int page) {
  const PageImage image = view_.pageOnce(page);
  const QSizeF inches = image.page ? QSizeF(image.page->width, image.page->height) : QSizeF(box_);
  // Each page keeps its own proportions within the common box: an 11 x 8.5 page in a 96 x 124 box
  // becomes 96 x 74. The 1 x 1 minimum keeps a very narrow page from yielding an empty image,
  // which could not be painted on.
  const QSize size = inches.scaled(QSizeF(box_), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
  const qreal ratio = qGuiApp->devicePixelRatio();
  // The image has device pixels but is painted in logical ones: at a ratio of 2, a 96 x 124
  // picture holds 192 x 248 pixels. The ratio must be set before the painter is opened.
  QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  const QRectF target(QPointF(0, 0), QSizeF(size));
  if (image.page) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    wmf::play(*image.page, painter, target);
  } else {
    painter.setPen(Qt::darkRed);
    painter.drawText(target.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("No se puede mostrar"));
  }
  ++drawn_;
  return picture;
}

ThumbnailDelegate::ThumbnailDelegate(QSize pictureBox, QObject* parent)
    : QStyledItemDelegate(parent), box_(pictureBox) {}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The three vertical pads lie above the picture box, between it and the number, and below the
  // number; paint() places its parts by the same sums.
  return {box_.width() + 2 * kPad, box_.height() + 3 * kPad + option.fontMetrics.height()};
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem panel(option);
  panel.features = QStyleOptionViewItem::None;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

  // Not drawn yet: a blank page of the first page's shape holds its place.
  const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
  const QSize size = picture.isNull() ? box_ : picture.deviceIndependentSize().toSize();
  const QRect cell = option.rect;
  // Centres the picture in the box, so the numbers stay level whatever the page's shape: a picture
  // 74 high in a box of 124 starts 25 pixels lower.
  const QRect frame(cell.left() + (cell.width() - size.width()) / 2,
                    cell.top() + kPad + (box_.height() - size.height()) / 2, size.width(), size.height());
  painter->save();
  painter->fillRect(frame.translated(2, 2), QColor(0, 0, 0, 60));
  if (picture.isNull()) painter->fillRect(frame, Qt::white);
  else painter->drawImage(frame, picture);
  painter->setPen(option.palette.color(QPalette::Mid));
  painter->drawRect(frame.adjusted(0, 0, -1, -1));
  const bool marked = option.state.testFlag(QStyle::State_Selected);
  painter->setPen(option.palette.color(marked ? QPalette::HighlightedText : QPalette::Text));
  const QRect label(cell.left(), cell.top() + 2 * kPad + box_.height(), cell.width(),
                    option.fontMetrics.height());
  painter->drawText(label, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
  painter->restore();
}

ThumbnailPanel::ThumbnailPanel(PreviewPageView& view, QWidget* parent) : QListView(parent), view_(view) {
  setObjectName(QStringLiteral("thumbnails"));
  model_ = new ThumbnailModel(view, this);
  setModel(model_);
  auto* delegate = new ThumbnailDelegate(model_->pictureBox(), this);
  setItemDelegate(delegate);
  // The same size for every item: the view lays out a long statement
  // without asking for a single picture.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QSize item = delegate->sizeHint(option, {});
  setMinimumWidth(item.width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth() + 4);
  verticalScrollBar()->setSingleStep(item.height() / 4);

  // The selection model exists only once setModel() has run, so this connection has to follow it.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    if (!marking_) go(index);
  });
  // Clicking the item that is already current changes no current index, so currentChanged stays
  // silent; this still brings its page back to the top.
  connect(this, &QListView::clicked, this, &ThumbnailPanel::go);
  connect(&view, &PreviewPageView::pageChanged, this, &ThumbnailPanel::markPage);
  markPage(view.currentPage());
}

// The list's own ending moves its current item; no page is gone to then.
ThumbnailPanel::~ThumbnailPanel() { disconnect(selectionModel(), nullptr, this, nullptr); }

void ThumbnailPanel::go(const QModelIndex& index) {
  if (index.isValid()) view_.showPage(index.row() + 1);
}

void ThumbnailPanel::markPage(int page) {
  if (page < 1 || page > model_->rowCount()) return;
  // setCurrentIndex() emits currentChanged before it returns. Without the flag, go() would call
  // showPage() and pull the page to the top while the user is scrolling through it.
  marking_ = true;
  const QModelIndex index = model_->index(page - 1);
  setCurrentIndex(index);
  scrollTo(index);
  marking_ = false;
}

int ThumbnailPanel::markedPage() const {
  const QModelIndex index = currentIndex();
  return index.isValid() && selectionModel()->isSelected(index) ? index.row() + 1 : 0;
}

std::pair<int, int> ThumbnailPanel::pagesInView() const {
  const int count = model_->rowCount();
  if (count == 0) return {0, 0};
  // Only the horizontal centre of the first item is used, which holds even when that item is
  // scrolled out of sight above.
  const int x = thumbnailRect(1).center().x();
  const QModelIndex first = indexAt(QPoint(x, 0));
  const QModelIndex last = indexAt(QPoint(x, viewport()->height() - 1));
  // No item at the bottom edge means the list ends above it, so the last page counts as in view.
  return {first.isValid() ? first.row() + 1 : 1, last.isValid() ? last.row() + 1 : count};
}

void ThumbnailPanel::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  // One pass at a time is enough, since it looks up the pages in view when it runs.
  if (drawingAsked_) return;
  const auto [first, last] = pagesInView();
  for (int page = first; page >= 1 && page <= last; ++page) {
    if (model_->hasPicture(page)) continue;
    drawingAsked_ = true;
    // The zero timer waits for the event loop, so no picture is drawn and no dataChanged sent in
    // the middle of a paint. With the panel as its context, it does not fire once the panel is
    // gone.
    QTimer::singleShot(0, this, &ThumbnailPanel::drawPicturesInView);
    return;
  }
}

// The pages in view now, which need not be those of the paint that asked.
void ThumbnailPanel::drawPicturesInView() {
  // Cleared before the visibility test: left set on a hidden panel, it would stop later paints
  // from ever asking again.
  drawingAsked_ = false;
  if (!isVisible()) return;
  const auto [first, last] = pagesInView();
  for (int page = first; page >= 1 && page <= last; ++page) model_->drawPicture(page);
}

QRect ThumbnailPanel::thumbnailRect(int page) const {
  if (page < 1 || page > model_->rowCount()) return {};
  return visualRect(model_->index(page - 1));
}

}  // namespace rt
