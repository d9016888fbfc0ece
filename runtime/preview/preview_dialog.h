// The print preview window: the page view beside the page thumbnails, the
// page box ("Página 3 de 12", typed to go to a page), the zoom box, the
// find bar, and the actions to print ("Imprimir") or leave ("Salir"),
// browse, zoom, find and copy text, and show the pages on the whole screen.
//
// Accepted means the user chose to print; rejected, that the user left.
// Esc leaves only from the pages: in the page box or the zoom box it
// takes back what was typed, in the find bar it closes the bar, and an
// open list closes. The zoom and whether the thumbnails show are
// remembered for the next preview, in the application's settings.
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

class FindBar;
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
  FindBar* findBar() const { return findBar_; }
  // The page line as the bar shows it: "Página 3 de 12", "Página 3", "Sin páginas".
  QString pageLine() const;
  // The action of the given object name ("nextPage", "print", ...).
  QAction* action(const char* name) const;

  // The texts of the zoom box's fitted zooms.
  static QString fitPageText();
  static QString fitWidthText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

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
  void addFindActions();
  void toggleFullScreen();
  void restoreViewState(const Options& options);
  void saveViewState() const;

  PreviewPageView* view_ = nullptr;
  ThumbnailPanel* thumbnails_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* pageWord_ = nullptr;
  QLineEdit* pageBox_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  FindBar* findBar_ = nullptr;
  bool showPageCount_ = true;
};

}  // namespace rt
