// The preview's page view: one page image at a time, drawn at the zoom in
// force, scrolled when it is larger than the view. Pages are read only
// when they are shown, and only a few are kept (PageImageCache).
#pragma once

#include <QAbstractScrollArea>

#include <string>
#include <vector>

#include "runtime/preview/page_image_cache.h"

namespace rt {

class PreviewPageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class ZoomMode { FitPage, FitWidth, Fixed };

  explicit PreviewPageView(std::vector<std::string> pages, QWidget* parent = nullptr);

  int pageCount() const;
  int currentPage() const { return current_; }  // 1-based; 0 when there are none

  ZoomMode zoomMode() const { return mode_; }
  // The zoom now in effect, in per cent of the actual size.
  double zoomPercent() const;
  // The error text shown in place of the current page; empty when it shows.
  QString currentPageError();

  const PageImageCache& cache() const { return cache_; }

 public slots:
  void showPage(int number);  // clamped to 1..pageCount()
  void firstPage() { showPage(1); }
  void previousPage() { showPage(current_ - 1); }
  void nextPage() { showPage(current_ + 1); }
  void lastPage() { showPage(pageCount()); }
  void fitPage() { setZoom(ZoomMode::FitPage, 0); }
  void fitWidth() { setZoom(ZoomMode::FitWidth, 0); }
  void setZoomPercent(double percent) { setZoom(ZoomMode::Fixed, percent); }
  void zoomIn();
  void zoomOut();

 signals:
  void pageChanged(int number);
  void zoomChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  static constexpr int kMargin = 12;
  static constexpr double kMinZoom = 10;
  static constexpr double kMaxZoom = 800;
  static constexpr double kZoomStep = 1.25;

  void setZoom(ZoomMode mode, double percent);
  double pixelsPerInch() const;  // at the zoom in effect
  QSize pagePixels() const;
  void updateScrollBars();

  PageImageCache cache_;
  int current_ = 0;
  ZoomMode mode_ = ZoomMode::FitPage;
  double fixedPercent_ = 100;
  QSizeF pageInches_{8.5, 11.0};  // of the current page
};

}  // namespace rt
