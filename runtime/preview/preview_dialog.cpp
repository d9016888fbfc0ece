// The print preview window's actions, keys and page line.
#include "runtime/preview/preview_dialog.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "runtime/preview/preview_page_view.h"

namespace rt {

PreviewDialog::PreviewDialog(std::vector<std::string> pages, const Options& options, QWidget* parent)
    : QDialog(parent), showPageCount_(options.showPageCount) {
  setWindowTitle(QStringLiteral("Vista previa"));
  setModal(true);
  setSizeGripEnabled(true);

  view_ = new PreviewPageView(std::move(pages), this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("toolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pageLine_ = new QLabel(this);
  pageLine_->setObjectName(QStringLiteral("pageLine"));
  pageLine_->setContentsMargins(8, 0, 8, 0);

  // Browsing by arrows, so that the whole bar fits a window a page wide.
  const auto icon = [this](QStyle::StandardPixmap which) { return style()->standardIcon(which); };
  addTool(bar, addAction("firstPage", QStringLiteral("Primera"), {Qt::Key_Home}),
          icon(QStyle::SP_MediaSkipBackward));
  addTool(bar, addAction("previousPage", QStringLiteral("Anterior"), {Qt::Key_PageUp}),
          icon(QStyle::SP_MediaSeekBackward));
  bar->addWidget(pageLine_);
  addTool(bar, addAction("nextPage", QStringLiteral("Siguiente"), {Qt::Key_PageDown}),
          icon(QStyle::SP_MediaSeekForward));
  addTool(bar, addAction("lastPage", QStringLiteral("Última"), {Qt::Key_End}),
          icon(QStyle::SP_MediaSkipForward));
  bar->addSeparator();
  bar->addAction(addAction("fitPage", QStringLiteral("Completa"), {}));
  bar->addAction(addAction("fitWidth", QStringLiteral("Ancho"), {}));
  bar->addAction(addAction("zoomIn", QStringLiteral("Acercar"),
                           {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
  bar->addAction(addAction("zoomOut", QStringLiteral("Alejar"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}));
  bar->addSeparator();
  bar->addAction(addAction("print", QStringLiteral("Imprimir"), {QKeySequence(Qt::CTRL | Qt::Key_P)}));
  bar->addAction(addAction("exit", QStringLiteral("Salir"), {Qt::Key_Escape}));
  action("fitPage")->setToolTip(QStringLiteral("Página completa"));
  action("fitWidth")->setToolTip(QStringLiteral("Ancho de página"));

  connect(action("firstPage"), &QAction::triggered, view_, &PreviewPageView::firstPage);
  connect(action("previousPage"), &QAction::triggered, view_, &PreviewPageView::previousPage);
  connect(action("nextPage"), &QAction::triggered, view_, &PreviewPageView::nextPage);
  connect(action("lastPage"), &QAction::triggered, view_, &PreviewPageView::lastPage);
  connect(action("fitPage"), &QAction::triggered, view_, &PreviewPageView::fitPage);
  connect(action("fitWidth"), &QAction::triggered, view_, &PreviewPageView::fitWidth);
  connect(action("zoomIn"), &QAction::triggered, view_, &PreviewPageView::zoomIn);
  connect(action("zoomOut"), &QAction::triggered, view_, &PreviewPageView::zoomOut);
  connect(action("print"), &QAction::triggered, this, &QDialog::accept);
  connect(action("exit"), &QAction::triggered, this, &QDialog::reject);
  connect(view_, &PreviewPageView::pageChanged, this, &PreviewDialog::updatePageLine);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(view_, 1);

  if (options.zoom > 0) view_->setZoomPercent(options.zoom);
  view_->showPage(options.firstPage);
  updatePageLine();

  // A letter page fitted in most of the screen's height.
  const QScreen* screen = this->screen();
  const int height = screen ? screen->availableGeometry().height() * 9 / 10 : 900;
  resize(height * 8 / 10, height);
  if (options.maximize) setWindowState(windowState() | Qt::WindowMaximized);
  view_->setFocus();
}

QAction* PreviewDialog::addAction(const char* name, const QString& text,
                                  const QList<QKeySequence>& keys) {
  auto* a = new QAction(text, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setShortcuts(keys);
  a->setShortcutContext(Qt::WindowShortcut);
  if (!keys.isEmpty())
    a->setToolTip(text + QStringLiteral(" (") + keys.front().toString(QKeySequence::NativeText) +
                  QStringLiteral(")"));
  QWidget::addAction(a);
  return a;
}

void PreviewDialog::addTool(QToolBar* bar, QAction* a, const QIcon& icon) {
  a->setIcon(icon);
  bar->addAction(a);
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QAction* PreviewDialog::action(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QString PreviewDialog::pageLine() const { return pageLine_->text(); }

void PreviewDialog::updatePageLine() {
  const int n = view_->currentPage();
  if (n == 0) {
    pageLine_->setText(QStringLiteral("Sin páginas"));
  } else if (showPageCount_) {
    pageLine_->setText(QStringLiteral("Página %1 de %2").arg(n).arg(view_->pageCount()));
  } else {
    pageLine_->setText(QStringLiteral("Página %1").arg(n));
  }
}

}  // namespace rt
