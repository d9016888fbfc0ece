// The preview's find bar: a text typed is looked for on every page (case
// and accents aside), every match marked, the current one shown; Enter or
// F3 goes to the next match, Shift+Enter or Shift+F3 to the one before,
// across pages and round from the last to the first. Esc closes the bar
// and takes the marks away.
#pragma once

#include <QWidget>

#include <vector>

#include "runtime/preview/preview_page_view.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace rt {

class FindBar : public QWidget {
  Q_OBJECT

 public:
  explicit FindBar(PreviewPageView& view, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  // "3 de 12", "Sin resultados", or empty while nothing is looked for.
  QString status() const;
  int matchCount() const { return static_cast<int>(matches_.size()); }
  int currentMatch() const { return current_; }  // 0-based; -1 when none

 public slots:
  // Shows the bar with its text selected, ready to type.
  void open();
  void close();
  void findNext() { step(+1); }
  void findPrevious() { step(-1); }

 signals:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void search(const QString& text);
  void step(int by);
  void showCurrent();

  PreviewPageView& view_;
  QLineEdit* edit_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<PreviewPageView::Mark> matches_;
  int current_ = -1;
};

}  // namespace rt
