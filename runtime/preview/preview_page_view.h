// The preview's page view: the pages one below the other, as a document
// viewer shows them, drawn at the zoom in force and scrolled through. The
// current page is the one a page command went to, or, once the user
// scrolls, the one that fills most of the view. Pages are read only when
// they come into view, and only those in view are kept (PageImageCache).
//
// A drag pans the pages (the left or the middle button, as in a document
// viewer's browsing mode); a drag with Shift selects the text it covers,
// which Ctrl+C copies. Found texts are marked where the caller says.
#pragma once

#include <QAbstractScrollArea>
#include <QPointF>

#include <optional>
#include <string>
#include <vector>

#include "runtime/preview/page_column.h"
#include "runtime/preview/page_image_cache.h"
#include "runtime/preview/page_text.h"

namespace rt {

class PreviewPageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class ZoomMode { FitPage, FitWidth, Fixed };

  // A point of the document: a page and a place on it in inches.
  struct PagePoint {
    int page = 0;  // 0: no page there
    QPointF inches;
  };

  explicit PreviewPageView(std::vector<wmf::StoredPage> pages, QWidget* parent = nullptr);

  int pageCount() const;
  int currentPage() const { return current_; }  // 1-based; 0 when there are none

  ZoomMode zoomMode() const { return mode_; }
  // The zoom now in effect, in per cent of the actual size.
  double zoomPercent() const;
  // The error text shown in place of the current page; empty when it shows.
  QString currentPageError();

  QSizeF pageInches(int n) const { return column_.inches(n); }  // as far as known
  // Where page n lies in the viewport, and what lies under a viewport point.
  QRectF pageRect(int n) const;
  PagePoint pagePointAt(QPointF viewportPos) const;

  const PageImageCache& cache() const { return cache_; }
  // Page n for a picture of its own (a thumbnail): pages in view stay held.
  PageImage pageOnce(int n) { return cache_.pageOnce(static_cast<std::size_t>(n)); }

  // A marked place of a page (a found text), in the page's units; the
  // current one is marked more strongly.
  struct Mark {
    int page = 0;
    QRectF box;
  };
  void setMarks(std::vector<Mark> marks, int current);
  // Scrolls so that the box of page n shows, with some room around it.
  void reveal(int page, const QRectF& box);

  // The text selected (lines joined by a line end); empty when none is.
  QString selectedText() const { return selected_; }
  // Selects every text of page n (the current page when 0).
  void selectPage(int n = 0);
  void clearSelection();

 public slots:
  // Scrolls page `number` (clamped to 1..pageCount()) to the top of the view.
  void showPage(int number);
  void firstPage() { showPage(1); }
  void previousPage() { showPage(current_ - 1); }
  void nextPage() { showPage(current_ + 1); }
  void lastPage() { showPage(pageCount()); }
  void fitPage() { setZoom(ZoomMode::FitPage, 0); }
  void fitWidth() { setZoom(ZoomMode::FitWidth, 0); }
  void setZoomPercent(double percent) { setZoom(ZoomMode::Fixed, percent); }
  void zoomIn();
  void zoomOut();
  // Puts the selected text on the clipboard.
  void copySelection();

 signals:
  void pageChanged(int number);
  void zoomChanged();
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static constexpr int kMargin = 12;
  static constexpr double kMinZoom = 10;
  static constexpr double kMaxZoom = 800;
  static constexpr double kZoomStep = 1.25;
  static constexpr double kLinesPerInch = 6;  // a text line of a page, for the wheel and the arrows

  // A document point held across a change of zoom or size: the page, the
  // fraction of its height and width, and pixels beyond it (in a margin).
  struct Anchor {
    int page = 0;
    QPointF fraction;
    QPointF pixels;
  };

  void setZoom(ZoomMode mode, double percent);
  void zoomAbout(QPointF viewportPos, double percent);
  double pixelsPerInch() const;  // of the zoom asked for, at the view's size now
  QPointF origin() const;  // the column's top left corner in the viewport

  Anchor anchorAt(QPointF viewportPos) const;
  void restore(const Anchor& anchor, QPointF viewportPos);
  void scrollToPage(int number);
  void updateScrollBars();
  void learnSizesInView();
  void holdPagesInView();
  void setCurrentFromView();
  int firstPageInView() const;
  int lastPageInView() const;
  const PageText* textOf(int page);
  void select(int page, const QRectF& area);
  void paintMarks(QPainter& painter, int page, const QRectF& rect);

  // A drag under way: panning from where it began, or selecting on a page.
  struct Drag {
    enum class Kind { None, Pan, Select } kind = Kind::None;
    QPoint start;
    QPoint scrollAtStart;
    int page = 0;
    QPointF inchesAtStart;
  };

  PageImageCache cache_;
  PageColumn column_;
  std::vector<bool> sizeKnown_;
  int current_ = 0;
  int pinned_ = 0;  // the page last gone to, kept at the top until the user scrolls
  bool adjusting_ = false;  // scrolling done here, not by the user
  ZoomMode mode_ = ZoomMode::FitPage;
  double fixedPercent_ = 100;
  double ppi_ = 1;  // pixels per inch the column is laid out at (what the view shows)

  std::vector<Mark> marks_;
  int currentMark_ = -1;
  Drag drag_;
  int selectedPage_ = 0;
  std::vector<QRectF> selectedBoxes_;  // page units
  QString selected_;
  // The text of the one page last selected on, measured once for a drag.
  int measuredPage_ = 0;
  std::optional<PageText> measured_;
};

}  // namespace rt
