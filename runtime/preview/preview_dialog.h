// The print preview window: the page view, the page line, and the actions
// to browse, zoom, print ("Imprimir") or leave ("Salir").
//
// Accepted means the user chose to print; rejected, that the user left.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QIcon;
class QLabel;
class QToolBar;

namespace rt {

class PreviewPageView;

class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  struct Options {
    bool maximize = false;
    bool showPageCount = true;
    int zoom = 0;  // 0: fit page; otherwise per cent
    int firstPage = 1;
  };

  PreviewDialog(std::vector<std::string> pages, const Options& options, QWidget* parent = nullptr);

  PreviewPageView* pageView() const { return view_; }
  QString pageLine() const;
  // The action of the given object name ("nextPage", "print", ...).
  QAction* action(const char* name) const;

 private:
  QAction* addAction(const char* name, const QString& text, const QList<QKeySequence>& keys);
  static void addTool(QToolBar* bar, QAction* action, const QIcon& icon);
  void updatePageLine();

  PreviewPageView* view_ = nullptr;
  QLabel* pageLine_ = nullptr;
  bool showPageCount_ = true;
};

}  // namespace rt
