// Drawing the pages of the preview in their column at the zoom in force,
// and moving between pages and zooms: by page, by line (the wheel, the
// arrows) and about the pointer (Ctrl and the wheel).
#include "runtime/preview/preview_page_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rt {
namespace {

constexpr QSizeF kLetter{8.5, 11.0};

// Scrolling done by the view itself, which moves no current page.
class Adjusting {
 public:
  // The old value is put back rather than false, so a scope nested in another leaves the outer one
  // in force.
  explicit Adjusting(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Adjusting() { flag_ = was_; }
  Adjusting(const Adjusting&) = delete;
  Adjusting& operator=(const Adjusting&) = delete;

 private:
  bool& flag_;
  bool was_;
};

QSizeF sizeOf(const PageImage& image) {
  // Page sizes are stored in thousandths of an inch: 8500 by 11000 gives 8.5 by 11. A page that
  // could not be read has an empty size.
  if (!image.page || image.page->width <= 0 || image.page->height <= 0) return {};
  return {image.page->width / 1000.0, image.page->height / 1000.0};
}

// The fraction of [low, low + length) at v, and what lies beyond it.
std::pair<double, double> split(double v, double low, double length) {
  // For a page from 100 to 600, v = 350 gives 0.5 and nothing beyond, 620 gives 1 and 20, and 90
  // gives 0 and -10. The two parts are kept apart because the page grows with the zoom and the
  // margin around it does not.
  if (v < low) return {0.0, v - low};
  if (v > low + length) return {1.0, v - low - length};
  return {length > 0 ? (v - low) / length : 0.0, 0.0};
}

}  // namespace

// cache_ takes the pages over, and column_ and sizeKnown_ ask it for their count, so it has to be
// declared before them.
PreviewPageView::PreviewPageView(std::vector<wmf::StoredPage> pages, QWidget* parent)
    : QAbstractScrollArea(parent),
      cache_(std::move(pages)),
      column_(cache_.pageCount(), kLetter, kMargin),
      sizeKnown_(cache_.pageCount(), false) {
  setObjectName(QStringLiteral("pageView"));
  setFocusPolicy(Qt::StrongFocus);
  // Always there: a bar that came and went would change the width a fitted
  // page has, and with it the height that calls for the bar.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  if (pageCount() == 0) return;
  // The pages of one statement share their paper: the first page's size
  // stands for the others until they are read.
  const QSizeF first = sizeOf(cache_.page(1));
  sizeKnown_[0] = true;
  if (!first.isEmpty()) column_ = PageColumn(cache_.pageCount(), first, kMargin);
  updateScrollBars();
  showPage(1);
}

int PreviewPageView::pageCount() const { return static_cast<int>(cache_.pageCount()); }

QString PreviewPageView::currentPageError() {
  if (current_ == 0) return QString();
  return QString::fromStdString(cache_.page(static_cast<std::size_t>(current_)).error);
}

// --- geometry -------------------------------------------------------------

double PreviewPageView::pixelsPerInch() const {
  // One scale serves the whole column, worked out from its largest paper. With 850 by 880 pixels
  // of room, Letter gives 100 pixels per inch by width and 80 by height: fitting the page takes
  // 80, fitting the width 100.
  const QSizeF paper = column_.count() > 0 ? column_.largest() : kLetter;
  const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
  // At least one pixel of room is assumed, because a window smaller than its margins would give a
  // zero or negative scale, and positions are divided by the scale.
  const double byWidth = std::max(1, room.width()) / paper.width();
  const double byHeight = std::max(1, room.height()) / paper.height();
  switch (mode_) {
    case ZoomMode::FitPage: return std::min(byWidth, byHeight);
    case ZoomMode::FitWidth: return byWidth;
    case ZoomMode::Fixed: break;
  }
  return logicalDpiX() * fixedPercent_ / 100.0;
}

double PreviewPageView::zoomPercent() const { return pixelsPerInch() * 100.0 / logicalDpiX(); }

// Where the column's top left corner lies in the viewport. A column 600 wide in a viewport of 1000
// starts at 200; one of 1400 scrolled by 300 starts at -300.
QPointF PreviewPageView::origin() const {
  const double width = column_.width(ppi_);
  const double x = width <= viewport()->width() ? (viewport()->width() - width) / 2
                                                : -horizontalScrollBar()->value();
  return {x, -static_cast<double>(verticalScrollBar()->value())};
}

QRectF PreviewPageView::pageRect(int n) const {
  if (n < 1 || n > pageCount()) return {};
  return {origin() + QPointF(column_.left(n, ppi_), column_.top(n, ppi_)), column_.inches(n) * ppi_};
}

PreviewPageView::PagePoint PreviewPageView::pagePointAt(QPointF pos) const {
  // The gaps between pages belong to no page and yield the default point, whose page callers test
  // against 0.
  const int last = lastPageInView();
  for (int n = firstPageInView(); n >= 1 && n <= last; ++n) {
    const QRectF rect = pageRect(n);
    if (rect.contains(pos)) return {n, (pos - rect.topLeft()) / ppi_};
  }
  return {};
}

// A page is in view when more than a pixel of it shows: a fitted page
// leaves its neighbours just outside, and rounding must not read them.
int PreviewPageView::firstPageInView() const {
  if (pageCount() == 0) return 0;
  const int n = column_.pageAt(-origin().y(), ppi_);
  return pageRect(n).bottom() <= 1 ? std::min(n + 1, pageCount()) : n;
}

int PreviewPageView::lastPageInView() const {
  if (pageCount() == 0) return 0;
  const double bottom = viewport()->height();
  const int n = column_.pageAt(bottom - origin().y(), ppi_);
  return pageRect(n).top() >= bottom - 1 ? std::max(n - 1, 1) : n;
}

// --- keeping the place -----------------------------------------------------

PreviewPageView::Anchor PreviewPageView::anchorAt(QPointF pos) const {
  Anchor anchor;
  if (pageCount() == 0) return anchor;
  // The page is chosen by height alone, so a point left or right of the paper gets one too; split
  // then records how far outside it lies.
  anchor.page = column_.pageAt(pos.y() - origin().y(), ppi_);
  const QRectF rect = pageRect(anchor.page);
  const auto [fx, px] = split(pos.x(), rect.left(), rect.width());
  const auto [fy, py] = split(pos.y(), rect.top(), rect.height());
  anchor.fraction = {fx, fy};
  anchor.pixels = {px, py};
  return anchor;
}

// Scrolls so that the anchor's point lies at pos again.
void PreviewPageView::restore(const Anchor& anchor, QPointF pos) {
  if (anchor.page == 0) return;
  const QRectF rect = pageRect(anchor.page);
  // With an anchor halfway down a page that grew from 500 to 1000 pixels, the point lies 500 below
  // the page's top instead of 250, and the bar moves by the difference. Scroll bars clamp, so near
  // the ends of the column the point may miss pos.
  const QPointF now(rect.left() + anchor.fraction.x() * rect.width() + anchor.pixels.x(),
                    rect.top() + anchor.fraction.y() * rect.height() + anchor.pixels.y());
  const QPointF by = now - pos;
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(by.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(by.y())));
}

void PreviewPageView::scrollToPage(int n) {
  // The margin above the page stays in sight. A last page shorter than the view cannot reach the
  // top, as the scroll bar stops before it, so pinned_ and not the scroll position says which page
  // is meant.
  const double top = column_.top(n, ppi_) - kMargin;
  verticalScrollBar()->setValue(static_cast<int>(std::lround(top)));
}

// Lays the column out at the zoom now asked for.
void PreviewPageView::updateScrollBars() {
  // ppi_ is set here and read by the geometry above, so this must run after a change of mode,
  // percentage, window or page size, and an anchor must be taken before it. New ranges can move
  // the bars, so callers with a pinned page to keep hold Adjusting.
  ppi_ = pixelsPerInch();
  const QSize view = viewport()->size();
  const int width = static_cast<int>(std::ceil(column_.width(ppi_)));
  const int height = static_cast<int>(std::ceil(column_.height(ppi_)));
  // A wheel notch moves the platform's number of lines, as in any view: a
  // line of the page at this zoom, and never less than a line of text.
  const int pageLine = static_cast<int>(std::lround(ppi_ / kLinesPerInch));
  const int line = std::max(fontMetrics().lineSpacing(), pageLine);
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setSingleStep(line);
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
  verticalScrollBar()->setSingleStep(line);
}

// --- zoom ------------------------------------------------------------------

void PreviewPageView::setZoom(ZoomMode mode, double percent) {
  const QPointF centre = QRectF(viewport()->rect()).center();
  const Anchor anchor = anchorAt(centre);
  // The whole page fitted is the page one is on.
  if (mode == ZoomMode::FitPage && current_ != 0) pinned_ = current_;
  mode_ = mode;
  if (mode == ZoomMode::Fixed) fixedPercent_ = std::clamp(percent, kMinZoom, kMaxZoom);
  {
    Adjusting adjusting(adjusting_);
    updateScrollBars();
    // A pinned page returns to the top of the view; otherwise the point in the centre stays in the
    // centre.
    if (pinned_ != 0) scrollToPage(pinned_);
    else restore(anchor, centre);
  }
  if (pinned_ == 0) setCurrentFromView();
  viewport()->update();
  emit zoomChanged();
}

void PreviewPageView::zoomAbout(QPointF pos, double percent) {
  const Anchor anchor = anchorAt(pos);
  // The point under the pointer decides here, not a page, so the pin goes and the current page is
  // worked out again below.
  pinned_ = 0;
  mode_ = ZoomMode::Fixed;
  fixedPercent_ = std::clamp(percent, kMinZoom, kMaxZoom);
  {
    Adjusting adjusting(adjusting_);
    updateScrollBars();
    restore(anchor, pos);
  }
  setCurrentFromView();
  viewport()->update();
  emit zoomChanged();
}

// The step multiplies the zoom now shown, so a fitted zoom goes on from where it is, and zooming
// out undoes zooming in unless a limit was hit.
void PreviewPageView::zoomIn() { setZoomPercent(zoomPercent() * kZoomStep); }
void PreviewPageView::zoomOut() { setZoomPercent(zoomPercent() / kZoomStep); }

void PreviewPageView::wheelEvent(QWheelEvent* event) {
  if (!event->modifiers().testFlag(Qt::ControlModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  event->accept();
  // Qt reports 120 units for a usual wheel notch. Fine wheels send less: 60 is half a notch and
  // multiplies the zoom by the square root of the step.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches != 0 && pageCount() > 0)
    zoomAbout(event->position(), zoomPercent() * std::pow(kZoomStep, notches));
}

// --- pages -----------------------------------------------------------------

void PreviewPageView::showPage(int number) {
  if (pageCount() == 0) return;
  number = std::clamp(number, 1, pageCount());
  // The pin holds the page through resizes and changes of zoom; scrolling by the user, zooming
  // about the pointer and reveal release it.
  pinned_ = number;
  const std::size_t index = static_cast<std::size_t>(number - 1);
  if (!sizeKnown_[index]) {
    sizeKnown_[index] = true;
    column_.setInches(number, sizeOf(cache_.page(static_cast<std::size_t>(number))));
  }
  {
    Adjusting adjusting(adjusting_);
    updateScrollBars();
    scrollToPage(number);
  }
  viewport()->update();
  if (number != current_) {
    current_ = number;
    emit pageChanged(current_);
  }
}

void PreviewPageView::setCurrentFromView() {
  if (pageCount() == 0) return;
  // The page showing the greatest height wins: with 300 pixels of page 2 and 500 of page 3 it is
  // page 3. A later page must lead by more than half a pixel, so a tie or a rounding error leaves
  // the upper one.
  int best = current_;
  double shown = -1;
  const double height = viewport()->height();
  const int last = lastPageInView();
  for (int n = firstPageInView(); n <= last; ++n) {
    const QRectF rect = pageRect(n);
    const double visible = std::min(rect.bottom(), height) - std::max(rect.top(), 0.0);
    if (visible > shown + 0.5) {
      shown = visible;
      best = n;
    }
  }
  if (best != current_) {
    current_ = best;
    emit pageChanged(current_);
  }
}

// Pages of another size than the first are learnt as they come into view;
// the column then changes below the point at the top of the view, which
// stays where it is.
void PreviewPageView::learnSizesInView() {
  // A new size shifts the pages below and may change which are in view, so the search starts over
  // after it. It comes to an end because a page is marked before it is read and is not tried
  // twice.
  for (bool changed = true; changed;) {
    changed = false;
    for (int n = firstPageInView(); n >= 1 && n <= lastPageInView() && !changed; ++n) {
      const std::size_t index = static_cast<std::size_t>(n - 1);
      if (sizeKnown_[index]) continue;
      sizeKnown_[index] = true;
      const QSizeF size = sizeOf(cache_.page(static_cast<std::size_t>(n)));
      const Anchor anchor = anchorAt(QPointF(0, 0));
      if (!column_.setInches(n, size)) continue;
      Adjusting adjusting(adjusting_);
      updateScrollBars();
      if (pinned_ != 0) scrollToPage(pinned_);
      else restore(anchor, QPointF(0, 0));
      changed = true;
    }
  }
}

// Every page in view stays held, however many a small zoom shows: none is
// read again at the next repaint.
void PreviewPageView::holdPagesInView() {
  const auto inView = static_cast<std::size_t>(lastPageInView() - firstPageInView() + 1);
  cache_.setCapacity(std::max(PageImageCache::kDefaultCapacity, inView + 1));
}

// --- events ----------------------------------------------------------------

// What was at the top of the view stays there (at a fitted zoom the pages
// grow or shrink with the window).
void PreviewPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const double before = ppi_;
  const QPointF top(viewport()->width() / 2.0, 0);
  const Anchor anchor = anchorAt(top);
  {
    Adjusting adjusting(adjusting_);
    updateScrollBars();
    if (pinned_ != 0) scrollToPage(pinned_);
    else restore(anchor, top);
  }
  if (pinned_ == 0) setCurrentFromView();
  if (std::abs(ppi_ - before) > 1e-9) emit zoomChanged();
}

void PreviewPageView::scrollContentsBy(int, int) {
  viewport()->update();
  // The view's own scrolling stops here; a scroll by the user lets go of the pinned page and picks
  // the current one by what shows.
  if (adjusting_) return;
  pinned_ = 0;
  setCurrentFromView();
}

void PreviewPageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  if (pageCount() == 0) {
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("No hay páginas"));
    return;
  }
  // Room is made before learnSizesInView starts reading pages, and first and last are asked
  // afterwards, since learning a size can move the pages.
  holdPagesInView();
  learnSizesInView();
  const int first = firstPageInView();
  const int last = lastPageInView();
  for (int n = first; n <= last; ++n) {
    const QRect rect = pageRect(n).toRect();
    if (!rect.adjusted(0, 0, 3, 3).intersects(event->rect())) continue;
    painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 80));
    painter.fillRect(rect, Qt::white);
    const PageImage& image = cache_.page(static_cast<std::size_t>(n));
    if (image.page) {
      // Whatever play does to the painter's state is undone before the marks are drawn.
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      wmf::play(*image.page, painter, QRectF(rect));
      painter.restore();
      paintMarks(painter, n, QRectF(rect));
    } else {
      painter.setPen(Qt::darkRed);
      painter.drawText(rect.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                       QString::fromStdString(image.error));
    }
  }
}

}  // namespace rt

namespace rt {

// --- marks, selection and dragging ------------------------------------------

void PreviewPageView::setMarks(std::vector<Mark> marks, int current) {
  marks_ = std::move(marks);
  currentMark_ = current;
  viewport()->update();
}

void PreviewPageView::reveal(int page, const QRectF& box) {
  if (page < 1 || page > pageCount()) return;
  if (page != current_) showPage(page);
  const QRectF rect = pageRect(page);
  // Boxes come in thousandths of an inch. At 96 pixels per inch the scale is 0.096, and a box 2000
  // from the page's left edge is 192 pixels in.
  const double scale = rect.width() / (pageInches(page).width() * 1000.0);
  const QRectF shown(rect.topLeft() + box.topLeft() * scale, box.size() * scale);
  const double room = ppi_ / 2;  // half an inch about the box
  {
    Adjusting adjusting(adjusting_);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    if (shown.top() - room < 0 || shown.bottom() + room > viewport()->height())
      v->setValue(v->value() + static_cast<int>(std::lround(shown.center().y() - viewport()->height() / 2.0)));
    if (shown.left() - room < 0 || shown.right() + room > viewport()->width())
      h->setValue(h->value() + static_cast<int>(std::lround(shown.center().x() - viewport()->width() / 2.0)));
  }
  // The place scrolled to need not be the page's top, so a later resize must keep this spot and
  // not the page.
  pinned_ = 0;
  viewport()->update();
}

const PageText* PreviewPageView::textOf(int page) {
  // The text of one page is kept, so dragging over it measures it once. The pointer handed out
  // dies when another page is asked for; null means the page could not be read.
  if (page != measuredPage_ || !measured_) {
    measured_.reset();
    measuredPage_ = page;
    const PageImage& image = cache_.page(static_cast<std::size_t>(page));
    if (image.page) measured_.emplace(*image.page);
  }
  return measured_ ? &*measured_ : nullptr;
}

void PreviewPageView::select(int page, const QRectF& area) {
  // Page, boxes and text change together; page 0 or an unreadable page empties the three.
  const PageText* text = page >= 1 ? textOf(page) : nullptr;
  selectedPage_ = text ? page : 0;
  selectedBoxes_ = text ? text->boxesIn(area) : std::vector<QRectF>{};
  selected_ = text ? text->textIn(area) : QString();
  viewport()->update();
  emit selectionChanged();
}

void PreviewPageView::selectPage(int n) {
  if (n == 0) n = current_;
  if (n < 1 || n > pageCount()) return;
  // An area far larger than any paper, so the whole page's text falls inside.
  select(n, QRectF(-1e9, -1e9, 2e9, 2e9));
}

void PreviewPageView::clearSelection() {
  if (selectedPage_ == 0 && selected_.isEmpty()) return;
  select(0, {});
}

void PreviewPageView::copySelection() {
  if (!selected_.isEmpty()) QApplication::clipboard()->setText(selected_);
}

// Marks are drawn over the page in its own units, translucent, so that the
// text stays readable under them.
void PreviewPageView::paintMarks(QPainter& painter, int page, const QRectF& rect) {
  const QSizeF inches = pageInches(page);
  if (inches.isEmpty()) return;
  painter.save();
  painter.translate(rect.topLeft());
  // Across and down are scaled apart, because rect was rounded to whole pixels and the two ratios
  // can differ slightly.
  painter.scale(rect.width() / (inches.width() * 1000.0), rect.height() / (inches.height() * 1000.0));
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    if (marks_[i].page != page) continue;
    const bool current = static_cast<int>(i) == currentMark_;
    painter.setBrush(current ? QColor(255, 140, 0, 150) : QColor(255, 230, 0, 110));
    painter.drawRect(marks_[i].box);
  }
  if (page == selectedPage_) {
    QColor selection = palette().color(QPalette::Highlight);
    selection.setAlpha(90);
    painter.setBrush(selection);
    for (const QRectF& box : selectedBoxes_) painter.drawRect(box);
  }
  painter.restore();
}

void PreviewPageView::mousePressEvent(QMouseEvent* event) {
  const bool left = event->button() == Qt::LeftButton;
  if (!left && event->button() != Qt::MiddleButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  event->accept();
  drag_ = {};
  drag_.start = event->position().toPoint();
  if (left && event->modifiers().testFlag(Qt::ShiftModifier)) {
    const PagePoint at = pagePointAt(event->position());
    // A press beside the pages starts no drag: drag_ was just reset, so its kind stays None.
    if (at.page == 0) return;
    drag_.kind = Drag::Kind::Select;
    drag_.page = at.page;
    // Kept in inches of the page, so the start stays on the same words if the view scrolls during
    // the drag.
    drag_.inchesAtStart = at.inches;
    select(at.page, {});
    return;
  }
  drag_.kind = Drag::Kind::Pan;
  // Moves are measured from these values and not step by step, so no error builds up, and a hand
  // pushed past the end picks the page up where it held it.
  drag_.scrollAtStart = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
  viewport()->setCursor(Qt::ClosedHandCursor);
}

void PreviewPageView::mouseMoveEvent(QMouseEvent* event) {
  switch (drag_.kind) {
    case Drag::Kind::None: QAbstractScrollArea::mouseMoveEvent(event); return;
    case Drag::Kind::Pan: {
      const QPoint by = event->position().toPoint() - drag_.start;
      horizontalScrollBar()->setValue(drag_.scrollAtStart.x() - by.x());
      verticalScrollBar()->setValue(drag_.scrollAtStart.y() - by.y());
      break;
    }
    case Drag::Kind::Select: {
      // The area stays on the page the drag began on, even past its edge.
      const QRectF rect = pageRect(drag_.page);
      const QPointF inches = (event->position() - rect.topLeft()) / ppi_;
      // normalized lets the drag go any way: from (1, 2) to (3, 1) inches the area spans 1000 to
      // 3000 across and 1000 to 2000 down.
      const QRectF area = QRectF(drag_.inchesAtStart * 1000.0, inches * 1000.0).normalized();
      select(drag_.page, area);
      break;
    }
  }
  event->accept();
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_.kind == Drag::Kind::None) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  // A click without a drag lets a selection go.
  if (drag_.kind == Drag::Kind::Pan && (event->position().toPoint() - drag_.start).manhattanLength() <
                                           QApplication::startDragDistance())
    clearSelection();
  drag_ = {};
  viewport()->unsetCursor();
  event->accept();
}

void PreviewPageView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("&Copiar"), this, &PreviewPageView::copySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(!selected_.isEmpty());
  const PagePoint at = pagePointAt(event->pos());
  // Settled before the menu opens: the page under the pointer, or the current one when the pointer
  // is beside the pages.
  const int page = at.page != 0 ? at.page : current_;
  menu.addAction(QStringLiteral("&Seleccionar el texto de la página"), this, [this, page] { selectPage(page); });
  menu.exec(event->globalPos());
}

}  // namespace rt
