// The print preview window's actions, keys, page box and zoom box.
#include "runtime/preview/preview_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/thumbnail_panel.h"

namespace rt {
namespace {

// "150", "150%", "150 %", "87,5 %": a zoom in per cent.
const QRegularExpression& zoomPattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4}(?:[.,]\\d*)?)\\s*%?\\s*$"));
  return pattern;
}

QString percentText(double percent) { return QStringLiteral("%1 %").arg(std::lround(percent)); }

}  // namespace

PreviewDialog::PreviewDialog(std::vector<wmf::StoredPage> pages, const Options& options, QWidget* parent)
    : QDialog(parent), showPageCount_(options.showPageCount) {
  setWindowTitle(options.title.isEmpty() ? QStringLiteral("Vista previa") : options.title);
  setModal(true);
  setSizeGripEnabled(true);

  view_ = new PreviewPageView(std::move(pages), this);
  thumbnails_ = new ThumbnailPanel(*view_, this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("toolBar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

  // Browsing by arrows, so that the whole bar fits a window a page wide.
  const auto icon = [this](QStyle::StandardPixmap which) { return style()->standardIcon(which); };
  // The side panel's switch first, where document viewers have it.
  QAction* panel = addAction("thumbnails", QStringLiteral("Miniaturas"), {Qt::Key_F9},
                             QStringLiteral("Miniaturas de las páginas"));
  panel->setCheckable(true);
  panel->setChecked(options.thumbnails);
  addTool(bar, panel, icon(QStyle::SP_FileDialogListView));
  bar->addSeparator();
  addTool(bar, addAction("firstPage", QStringLiteral("Primera"), {Qt::Key_Home}),
          icon(QStyle::SP_MediaSkipBackward));
  addTool(bar, addAction("previousPage", QStringLiteral("Anterior"),
                         {Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Backspace}),
          icon(QStyle::SP_MediaSeekBackward));
  addPageBox(bar);
  addTool(bar,
          addAction("nextPage", QStringLiteral("Siguiente"), {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Space}),
          icon(QStyle::SP_MediaSeekForward));
  addTool(bar, addAction("lastPage", QStringLiteral("Última"), {Qt::Key_End}),
          icon(QStyle::SP_MediaSkipForward));
  bar->addSeparator();
  bar->addAction(
      addAction("fitPage", QStringLiteral("Completa"), {Qt::Key_F}, QStringLiteral("Ajustar a la página")));
  bar->addAction(
      addAction("fitWidth", QStringLiteral("Ancho"), {Qt::Key_W}, QStringLiteral("Ajustar al ancho")));
  addZoomBox(bar);
  bar->addAction(addAction("zoomIn", QStringLiteral("Acercar"),
                           {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
  bar->addAction(addAction("zoomOut", QStringLiteral("Alejar"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)}));
  addAction("actualSize", QStringLiteral("Tamaño real"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
  addAction("goToPage", QStringLiteral("Ir a la página"), {QKeySequence(Qt::CTRL | Qt::Key_L)});
  bar->addSeparator();
  bar->addAction(addAction("print", QStringLiteral("Imprimir"), {QKeySequence(Qt::CTRL | Qt::Key_P)}));
  bar->addAction(addAction("exit", QStringLiteral("Salir"), {Qt::Key_Escape}));
  connectActions();

  // The panel first: it goes before the view whose pages it draws.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->addWidget(thumbnails_);
  splitter_->addWidget(view_);
  splitter_->setStretchFactor(1, 1);
  splitter_->setCollapsible(1, false);
  thumbnails_->setVisible(options.thumbnails);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(splitter_, 1);

  if (options.zoom > 0) view_->setZoomPercent(options.zoom);
  view_->showPage(options.firstPage);
  updatePageLine();
  updateZoomBox();

  // A letter page fitted in most of the screen's height, the panel beside it.
  const QScreen* screen = this->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1200, 1000);
  const int height = room.height() * 9 / 10;
  const int panelWidth = options.thumbnails ? thumbnails_->minimumWidth() : 0;
  const int width = std::max(height * 8 / 10 + panelWidth, bar->sizeHint().width());
  resize(std::min(room.width(), width), height);
  splitter_->setSizes({panelWidth, height * 8 / 10});
  if (options.maximize) setWindowState(windowState() | Qt::WindowMaximized);
  view_->setFocus();
}

// A box that has the focus loses it as the window goes, and would tell a
// dialog that is half gone.
PreviewDialog::~PreviewDialog() {
  disconnect(pageBox_, nullptr, this, nullptr);
  disconnect(zoomBox_->lineEdit(), nullptr, this, nullptr);
  disconnect(zoomBox_, nullptr, this, nullptr);
}

void PreviewDialog::connectActions() {
  connect(action("firstPage"), &QAction::triggered, view_, &PreviewPageView::firstPage);
  connect(action("previousPage"), &QAction::triggered, view_, &PreviewPageView::previousPage);
  connect(action("nextPage"), &QAction::triggered, view_, &PreviewPageView::nextPage);
  connect(action("lastPage"), &QAction::triggered, view_, &PreviewPageView::lastPage);
  connect(action("fitPage"), &QAction::triggered, view_, &PreviewPageView::fitPage);
  connect(action("fitWidth"), &QAction::triggered, view_, &PreviewPageView::fitWidth);
  connect(action("zoomIn"), &QAction::triggered, view_, &PreviewPageView::zoomIn);
  connect(action("zoomOut"), &QAction::triggered, view_, &PreviewPageView::zoomOut);
  connect(action("actualSize"), &QAction::triggered, view_, [this] { view_->setZoomPercent(100); });
  connect(action("thumbnails"), &QAction::toggled, thumbnails_, &QWidget::setVisible);
  connect(action("goToPage"), &QAction::triggered, pageBox_, [this] {
    pageBox_->setFocus(Qt::ShortcutFocusReason);
    pageBox_->selectAll();
  });
  connect(action("print"), &QAction::triggered, this, &QDialog::accept);
  connect(action("exit"), &QAction::triggered, this, &QDialog::reject);
  connect(view_, &PreviewPageView::pageChanged, this, &PreviewDialog::updatePageLine);
  connect(view_, &PreviewPageView::zoomChanged, this, &PreviewDialog::updateZoomBox);
}

// "Página [ 3 ] de 12": the box shows the current page and takes a page
// number; Enter goes there (a number past the end, to the last page).
void PreviewDialog::addPageBox(QToolBar* bar) {
  pageWord_ = new QLabel(QStringLiteral("Página"), this);
  pageWord_->setObjectName(QStringLiteral("pageWord"));
  pageWord_->setContentsMargins(8, 0, 4, 0);
  pageBox_ = new QLineEdit(this);
  pageBox_->setObjectName(QStringLiteral("pageBox"));
  pageBox_->setAlignment(Qt::AlignRight);
  pageBox_->setToolTip(
      QStringLiteral("Escriba el número de una página y pulse Intro para ir a ella (Ctrl+L)"));
  pageBox_->setAccessibleName(QStringLiteral("Página"));
  const QRegularExpression digits(QStringLiteral("\\d{0,6}"));
  pageBox_->setValidator(new QRegularExpressionValidator(digits, pageBox_));
  const int room = static_cast<int>(QString::number(std::max(view_->pageCount(), 10)).size()) + 1;
  pageBox_->setFixedWidth(pageBox_->fontMetrics().horizontalAdvance(QString(room, QLatin1Char('0'))) + 16);
  pageCount_ = new QLabel(this);
  pageCount_->setObjectName(QStringLiteral("pageCount"));
  pageCount_->setContentsMargins(4, 0, 8, 0);
  bar->addWidget(pageWord_);
  bar->addWidget(pageBox_);
  bar->addWidget(pageCount_);
  connect(pageBox_, &QLineEdit::returnPressed, this, &PreviewDialog::goToTypedPage);
  connect(pageBox_, &QLineEdit::editingFinished, this, &PreviewDialog::updatePageLine);
}

// The zoom in per cent, as the view has it; typed or chosen, it is applied.
void PreviewDialog::addZoomBox(QToolBar* bar) {
  zoomBox_ = new QComboBox(this);
  zoomBox_->setObjectName(QStringLiteral("zoomBox"));
  zoomBox_->setEditable(true);
  zoomBox_->setInsertPolicy(QComboBox::NoInsert);
  zoomBox_->setCompleter(nullptr);  // "15" typed is 15 %, not "150 %" completed
  zoomBox_->setToolTip(QStringLiteral("Ampliación en por ciento: elija una o escríbala y pulse Intro"));
  zoomBox_->setAccessibleName(QStringLiteral("Ampliación"));
  for (int percent : {25, 50, 75, 100, 125, 150, 200, 300, 400, 800}) zoomBox_->addItem(percentText(percent));
  zoomBox_->setValidator(new QRegularExpressionValidator(zoomPattern(), zoomBox_));
  zoomBox_->setMinimumContentsLength(5);
  zoomBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bar->addWidget(zoomBox_);
  connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { applyZoomText(zoomBox_->lineEdit()->text()); });
  connect(zoomBox_, &QComboBox::textActivated, this, &PreviewDialog::applyZoomText);
}

QAction* PreviewDialog::addAction(const char* name, const QString& text, const QList<QKeySequence>& keys,
                                  const QString& tip) {
  auto* a = new QAction(text, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setShortcuts(keys);
  a->setShortcutContext(Qt::WindowShortcut);
  const QString about = tip.isEmpty() ? text : tip;
  const QString key = keys.isEmpty() ? QString() : keys.front().toString(QKeySequence::NativeText);
  a->setToolTip(key.isEmpty() ? about : about + QStringLiteral(" (") + key + QStringLiteral(")"));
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

QString PreviewDialog::pageLine() const {
  if (view_->currentPage() == 0) return pageWord_->text();
  QString line = pageWord_->text() + QLatin1Char(' ') + pageBox_->text();
  if (showPageCount_) line += QLatin1Char(' ') + pageCount_->text();
  return line;
}

void PreviewDialog::updatePageLine() {
  const int n = view_->currentPage();
  pageBox_->setVisible(n != 0);
  pageCount_->setVisible(n != 0 && showPageCount_);
  if (n == 0) {
    pageWord_->setText(QStringLiteral("Sin páginas"));
    return;
  }
  pageWord_->setText(QStringLiteral("Página"));
  pageBox_->setText(QString::number(n));
  pageCount_->setText(QStringLiteral("de %1").arg(view_->pageCount()));
}

void PreviewDialog::goToTypedPage() {
  bool number = false;
  const int page = pageBox_->text().toInt(&number);
  if (number) view_->showPage(page);
  updatePageLine();
  view_->setFocus();
}

void PreviewDialog::updateZoomBox() { zoomBox_->setEditText(percentText(view_->zoomPercent())); }

// The box's own text handed back (the combo box re-announces what it is
// given) is the zoom in force, rounded: applying it would move the zoom.
void PreviewDialog::applyZoomText(const QString& text) {
  if (text == percentText(view_->zoomPercent())) return;
  const QRegularExpressionMatch match = zoomPattern().match(text);
  bool number = false;
  const double percent = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
  if (match.hasMatch() && number && percent > 0) view_->setZoomPercent(percent);
  updateZoomBox();
  view_->setFocus();
}

}  // namespace rt
