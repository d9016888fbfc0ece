// The preview's side panel: a small picture of every page, drawn only when
// it is scrolled into view and kept once drawn (within a bound), the
// current page's picture marked; choosing one goes to its page.
//
// Pictures are drawn just after the panel is painted without them, so that
// the page itself shows first and a fast scroll past many pages draws only
// those where it stops.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <utility>

namespace rt {

class PreviewPageView;

class ThumbnailModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kWidth = 96;  // pixels of a portrait page's picture

  explicit ThumbnailModel(PreviewPageView& view, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // DecorationRole is the page's picture (a QImage), null until drawn.
  QVariant data(const QModelIndex& index, int role) const override;

  bool hasPicture(int page) const { return pictures_.contains(page); }
  void drawPicture(int page);

  QSize pictureBox() const { return box_; }  // the room of one picture
  int drawn() const { return drawn_; }  // pictures drawn so far

 private:
  QImage draw(int page);

  PreviewPageView& view_;
  QSize box_;
  QCache<int, QImage> pictures_;
  int drawn_ = 0;
};

// The picture, the page number under it, the current page marked.
class ThumbnailDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit ThumbnailDelegate(QSize pictureBox, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Every item is the same size, never asking for the picture.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QSize box_;
};

class ThumbnailPanel : public QListView {
  Q_OBJECT

 public:
  explicit ThumbnailPanel(PreviewPageView& view, QWidget* parent = nullptr);
  ~ThumbnailPanel() override;

  const ThumbnailModel& model() const { return *model_; }
  // The pages whose pictures are in view, first and last (0, 0: none).
  std::pair<int, int> pagesInView() const;
  QRect thumbnailRect(int page) const;  // in the viewport; empty when there is no such page
  int markedPage() const;  // the page marked current; 0 when none

 public slots:
  void markPage(int page);  // marks page (1-based) and scrolls its picture into view

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void go(const QModelIndex& index);
  void drawPicturesInView();

  PreviewPageView& view_;
  ThumbnailModel* model_ = nullptr;
  bool marking_ = false;  // the mark follows the view, which needs no telling
  bool drawingAsked_ = false;
};

}  // namespace rt
