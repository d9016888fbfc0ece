// The print preview window: the page view beside the page thumbnails, the
// page box ("Página 3 de 12", typed to go to a page), the zoom box, and
// the actions to browse, zoom, print ("Imprimir") or leave ("Salir").
//
// Accepted means the user chose to print; rejected, that the user left.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "runtime/wmf/stored_page.h"

class QAction;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;

namespace rt {

class PreviewPageView;
class ThumbnailPanel;

class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  struct Options {
    bool maximize = false;
    bool showPageCount = true;
    int zoom = 0;  // 0: fit page; otherwise per cent
    int firstPage = 1;
    QString title;  // empty: "Vista previa"
    bool thumbnails = true;
  };

  PreviewDialog(std::vector<wmf::StoredPage> pages, const Options& options, QWidget* parent = nullptr);
  ~PreviewDialog() override;

  PreviewPageView* pageView() const { return view_; }
  ThumbnailPanel* thumbnails() const { return thumbnails_; }
  QLineEdit* pageBox() const { return pageBox_; }
  QComboBox* zoomBox() const { return zoomBox_; }
  // The page line as the bar shows it: "Página 3 de 12", "Página 3", "Sin páginas".
  QString pageLine() const;
  // The action of the given object name ("nextPage", "print", ...).
  QAction* action(const char* name) const;

 private:
  QAction* addAction(const char* name, const QString& text, const QList<QKeySequence>& keys,
                     const QString& tip = {});
  static void addTool(QToolBar* bar, QAction* action, const QIcon& icon);
  void addPageBox(QToolBar* bar);
  void addZoomBox(QToolBar* bar);
  void connectActions();
  void updatePageLine();
  void updateZoomBox();
  void goToTypedPage();
  void applyZoomText(const QString& text);

  PreviewPageView* view_ = nullptr;
  ThumbnailPanel* thumbnails_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* pageWord_ = nullptr;
  QLineEdit* pageBox_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  bool showPageCount_ = true;
};

}  // namespace rt
