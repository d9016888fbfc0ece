// Drawing the current page of the preview at its zoom, and moving between
// pages and zooms.
#include "runtime/preview/preview_page_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace rt {

PreviewPageView::PreviewPageView(std::vector<std::string> pages, QWidget* parent)
    : QAbstractScrollArea(parent), cache_(std::move(pages)) {
  setObjectName(QStringLiteral("pageView"));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  if (pageCount() > 0) showPage(1);
}

int PreviewPageView::pageCount() const { return static_cast<int>(cache_.pageCount()); }

void PreviewPageView::showPage(int number) {
  if (pageCount() == 0) return;
  number = std::clamp(number, 1, pageCount());
  if (number == current_) return;
  current_ = number;
  const PageImage& image = cache_.page(static_cast<std::size_t>(current_));
  pageInches_ = image.page ? QSizeF(image.page->width / 1000.0, image.page->height / 1000.0)
                           : QSizeF(8.5, 11.0);
  if (pageInches_.width() <= 0 || pageInches_.height() <= 0) pageInches_ = QSizeF(8.5, 11.0);
  updateScrollBars();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  emit pageChanged(current_);
}

QString PreviewPageView::currentPageError() {
  if (current_ == 0) return QString();
  return QString::fromStdString(cache_.page(static_cast<std::size_t>(current_)).error);
}

double PreviewPageView::pixelsPerInch() const {
  const QSize room = viewport()->size() - QSize(2 * kMargin, 2 * kMargin);
  const double byWidth = std::max(1, room.width()) / pageInches_.width();
  const double byHeight = std::max(1, room.height()) / pageInches_.height();
  switch (mode_) {
    case ZoomMode::FitPage: return std::min(byWidth, byHeight);
    case ZoomMode::FitWidth: return byWidth;
    case ZoomMode::Fixed: break;
  }
  return logicalDpiX() * fixedPercent_ / 100.0;
}

double PreviewPageView::zoomPercent() const { return pixelsPerInch() * 100.0 / logicalDpiX(); }

QSize PreviewPageView::pagePixels() const {
  const double ppi = pixelsPerInch();
  return {std::max(1, static_cast<int>(std::lround(pageInches_.width() * ppi))),
          std::max(1, static_cast<int>(std::lround(pageInches_.height() * ppi)))};
}

void PreviewPageView::setZoom(ZoomMode mode, double percent) {
  mode_ = mode;
  if (mode == ZoomMode::Fixed) fixedPercent_ = std::clamp(percent, kMinZoom, kMaxZoom);
  updateScrollBars();
  viewport()->update();
  emit zoomChanged();
}

void PreviewPageView::zoomIn() { setZoomPercent(zoomPercent() * kZoomStep); }
void PreviewPageView::zoomOut() { setZoomPercent(zoomPercent() / kZoomStep); }

void PreviewPageView::updateScrollBars() {
  const QSize page = pagePixels() + QSize(2 * kMargin, 2 * kMargin);
  const QSize view = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, page.width() - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, page.height() - view.height()));
  verticalScrollBar()->setPageStep(view.height());
}

void PreviewPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void PreviewPageView::scrollContentsBy(int, int) { viewport()->update(); }

void PreviewPageView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (current_ == 0) {
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("No hay páginas"));
    return;
  }
  const QSize size = pagePixels();
  const int x = std::max(kMargin, (viewport()->width() - size.width()) / 2) -
                horizontalScrollBar()->value();
  const int y = kMargin - verticalScrollBar()->value();
  const QRect pageRect(QPoint(x, y), size);
  painter.fillRect(pageRect.translated(3, 3), QColor(0, 0, 0, 80));
  painter.fillRect(pageRect, Qt::white);

  const PageImage& image = cache_.page(static_cast<std::size_t>(current_));
  if (image.page) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    wmf::play(*image.page, painter, QRectF(pageRect));
    painter.restore();
  } else {
    painter.setPen(Qt::darkRed);
    painter.drawText(pageRect.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(image.error));
  }
}

}  // namespace rt
