// The print preview window's actions, keys, page box and zoom box.
#include "runtime/preview/preview_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "runtime/preview/find_bar.h"
#include "runtime/preview/preview_page_view.h"
#include "runtime/preview/thumbnail_panel.h"

namespace rt {
namespace {

// "150", "150%", "150 %", "87,5 %": a zoom in per cent.
const QRegularExpression& zoomPattern() {
  // The number alone is captured: "87,5 %" gives "87,5". The zoom box's validator and
  // applyZoomText share this pattern, so what may be typed is also what can be parsed.
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,4}(?:[.,]\\d*)?)\\s*%?\\s*$"));
  return pattern;
}

// Rounded to whole per cents: 87.5 reads "88 %". The list's entries and the box's text are both
// made here, and applyZoomText compares strings with the result, so the format must stay in one
// place.
QString percentText(double percent) { return QStringLiteral("%1 %").arg(std::lround(percent)); }

// The application's own settings file, where the host keeps the user's
// other settings; none when the program has no name (a test's own).
std::unique_ptr<QSettings> viewSettings() {
  const QString app = QCoreApplication::applicationName();
  // Callers must test for null: the preview then runs on its options and remembers nothing.
  if (app.isEmpty()) return nullptr;
  auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                              QCoreApplication::organizationName(), app);
  settings->beginGroup(QStringLiteral("vista_previa"));
  return settings;
}

}  // namespace

QString PreviewDialog::fitPageText() { return QStringLiteral("Ajustar a la página"); }
QString PreviewDialog::fitWidthText() { return QStringLiteral("Ajustar al ancho"); }

// The order of building matters. The view comes first, since the panel, the find bar and the page
// box are made from it; actions and boxes come before connectActions, which needs them; the
// remembered state is restored once the connections stand.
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
  // The two answers first: on a narrow or enlarged screen the bar's end
  // goes into its overflow menu, and these must never be there.
  bar->addAction(addAction("print", QStringLiteral("&Imprimir"), {QKeySequence(Qt::CTRL | Qt::Key_P)}));
  bar->addAction(addAction("exit", QStringLiteral("&Salir"), {Qt::Key_Escape}));
  bar->addSeparator();
  // Then the side panel's switch, where document viewers have it.
  QAction* panel = addAction("thumbnails", QStringLiteral("Miniaturas"), {Qt::Key_F9},
                             QStringLiteral("Miniaturas de las páginas"));
  panel->setCheckable(true);
  // Nothing is connected yet, so this check mark shows or hides no panel; restoreViewState settles
  // both later.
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
  // This action and the next two have no button; addAction attaches them to the dialog, which
  // makes their keys work.
  addAction("actualSize", QStringLiteral("Tamaño real"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
  addAction("goToPage", QStringLiteral("Ir a la página"), {QKeySequence(Qt::CTRL | Qt::Key_L)});
  addAction("fullScreen", QStringLiteral("Pantalla completa"), {Qt::Key_F11})->setCheckable(true);
  findBar_ = new FindBar(*view_, this);
  addFindActions();
  connectActions();

  // The panel first: it goes before the view whose pages it draws.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("splitter"));
  splitter_->addWidget(thumbnails_);
  splitter_->addWidget(view_);
  splitter_->setStretchFactor(1, 1);
  splitter_->setCollapsible(1, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(findBar_);
  layout->addWidget(splitter_, 1);

  // The zoom is set first, so the page is scrolled to at the restored scale. The two updates are
  // called outright: the view has stood on page 1 since its constructor, so opening on page 1
  // emits no pageChanged.
  restoreViewState(options);
  view_->showPage(options.firstPage);
  updatePageLine();
  updateZoomBox();

  // A letter page fitted in most of the screen's height, the panel beside it.
  const QScreen* screen = this->screen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1200, 1000);
  // With 1080 pixels available the window is 972 high and the page's share 777 wide, close to the
  // shape of a letter page. The panel's width is added, the tool bar sets a lower bound, and the
  // screen's width caps the result.
  const int height = room.height() * 9 / 10;
  // The check mark is asked, not the panel's visibility, because a child of a window not yet shown
  // counts as invisible.
  const int panelWidth = action("thumbnails")->isChecked() ? thumbnails_->minimumWidth() : 0;
  const int width = std::max(height * 8 / 10 + panelWidth, bar->sizeHint().width());
  resize(std::min(room.width(), width), height);
  splitter_->setSizes({panelWidth, height * 8 / 10});
  if (options.maximize) setWindowState(windowState() | Qt::WindowMaximized);
  view_->setFocus();
}

// A box that has the focus loses it as the window goes, and would tell a
// dialog that is half gone.
PreviewDialog::~PreviewDialog() {
  pageBox_->removeEventFilter(this);
  zoomBox_->lineEdit()->removeEventFilter(this);
  zoomBox_->view()->removeEventFilter(this);
  disconnect(pageBox_, nullptr, this, nullptr);
  // The combo box's line edit is a sender in its own right; cutting the combo box's connections
  // would leave returnPressed connected.
  disconnect(zoomBox_->lineEdit(), nullptr, this, nullptr);
  disconnect(zoomBox_, nullptr, this, nullptr);
}

// Actions are found by object name, so a name spelt differently here yields null and no
// connection. Commands go from action to view, and the page and zoom boxes follow the view's own
// signals, whoever caused the change.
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
  connect(action("fullScreen"), &QAction::toggled, this, &PreviewDialog::toggleFullScreen);
  // accept and reject both end in done(), where the view's state is saved before the dialog
  // closes.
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
  // The empty text is valid too, so Enter in a cleared box still reaches goToTypedPage, which puts
  // the current page back.
  const QRegularExpression digits(QStringLiteral("\\d{0,6}"));
  pageBox_->setValidator(new QRegularExpressionValidator(digits, pageBox_));
  // One digit more than the page count needs, with room for at least a two-digit count: 5 pages
  // give 3 digits, 1500 pages give 5.
  const int room = static_cast<int>(QString::number(std::max(view_->pageCount(), 10)).size()) + 1;
  pageBox_->setFixedWidth(pageBox_->fontMetrics().horizontalAdvance(QString(room, QLatin1Char('0'))) + 16);
  pageCount_ = new QLabel(this);
  pageCount_->setObjectName(QStringLiteral("pageCount"));
  pageCount_->setContentsMargins(4, 0, 8, 0);
  bar->addWidget(pageWord_);
  bar->addWidget(pageBox_);
  bar->addWidget(pageCount_);
  connect(pageBox_, &QLineEdit::returnPressed, this, &PreviewDialog::goToTypedPage);
  // Leaving the box without Enter drops what was typed. On Enter returnPressed comes first, so the
  // number has been read before this overwrites it.
  connect(pageBox_, &QLineEdit::editingFinished, this, &PreviewDialog::updatePageLine);
  pageBox_->installEventFilter(this);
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
  zoomBox_->addItem(fitPageText());
  zoomBox_->addItem(fitWidthText());
  for (int percent : {25, 50, 75, 100, 125, 150, 200, 300, 400, 800}) zoomBox_->addItem(percentText(percent));
  zoomBox_->setValidator(new QRegularExpressionValidator(zoomPattern(), zoomBox_));
  // Five characters hold "800 %"; without the size policy below, the long fitted texts would set
  // the width.
  zoomBox_->setMinimumContentsLength(5);
  zoomBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  bar->addWidget(zoomBox_);
  connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { applyZoomText(zoomBox_->lineEdit()->text()); });
  connect(zoomBox_, &QComboBox::textActivated, this, &PreviewDialog::applyZoomText);
  // Keys go to the line edit or, while the list is open, to the list's view, not to the combo box
  // itself, so the filter watches those two.
  zoomBox_->lineEdit()->installEventFilter(this);
  zoomBox_->view()->installEventFilter(this);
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
  // Attached to the dialog itself, the action answers to its keys even when it sits on no tool
  // bar. The call is qualified because this class's own addAction hides the base's.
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
  // The search stays among the dialog's own children, so an action of the same name inside the
  // view or the find bar is not returned. An unknown name gives null.
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QString PreviewDialog::pageLine() const {
  // The line is built from the widgets' texts, so digits typed and not yet entered show up in it.
  // With no pages the label already holds the whole line.
  if (view_->currentPage() == 0) return pageWord_->text();
  QString line = pageWord_->text() + QLatin1Char(' ') + pageBox_->text();
  if (showPageCount_) line += QLatin1Char(' ') + pageCount_->text();
  return line;
}

void PreviewDialog::updatePageLine() {
  // Page numbers start at 1, and 0 means there are no pages. The page box is overwritten, so
  // calling this also undoes typing.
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
  // Needed even after showPage, which clamps: "40" typed on page 12 of 12 changes no page, so no
  // pageChanged would put the 12 back.
  updatePageLine();
  view_->setFocus();
}

void PreviewDialog::updateZoomBox() { zoomBox_->setEditText(percentText(view_->zoomPercent())); }

// The box's own text handed back (the combo box re-announces what it is
// given) is the zoom in force, rounded: applying it would move the zoom.
void PreviewDialog::applyZoomText(const QString& text) {
  if (text == fitPageText() || text == fitWidthText()) {
    text == fitPageText() ? view_->fitPage() : view_->fitWidth();
    updateZoomBox();
    view_->setFocus();
    return;
  }
  // At 87.6 % the box reads "88 %"; handed back, that text must not turn the zoom into 88.
  if (text == percentText(view_->zoomPercent())) return;
  const QRegularExpressionMatch match = zoomPattern().match(text);
  bool number = false;
  const double percent = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
  if (match.hasMatch() && number && percent > 0) view_->setZoomPercent(percent);
  // Refused input, such as "0 %", comes through here as well and gives way to the zoom in force.
  updateZoomBox();
  view_->setFocus();
}

}  // namespace rt

namespace rt {

// findBar_ must exist by now, as the connections below use it.
void PreviewDialog::addFindActions() {
  addAction("find", QStringLiteral("Buscar"), {QKeySequence::Find}, QStringLiteral("Buscar un texto en las páginas"));
  addAction("findNext", QStringLiteral("Buscar siguiente"), {Qt::Key_F3});
  addAction("findPrevious", QStringLiteral("Buscar anterior"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
  addAction("copy", QStringLiteral("Copiar"), {QKeySequence::Copy}, QStringLiteral("Copiar el texto seleccionado"));
  addAction("selectPage", QStringLiteral("Seleccionar el texto de la página"), {QKeySequence::SelectAll});
  connect(action("find"), &QAction::triggered, findBar_, &FindBar::open);
  // F3 with the bar closed opens it, as Ctrl+F does.
  connect(action("findNext"), &QAction::triggered, this, [this] {
    if (findBar_->isHidden()) findBar_->open();
    else findBar_->findNext();
  });
  connect(action("findPrevious"), &QAction::triggered, this, [this] {
    if (findBar_->isHidden()) findBar_->open();
    else findBar_->findPrevious();
  });
  connect(action("copy"), &QAction::triggered, view_, &PreviewPageView::copySelection);
  // The lambda drops the bool that triggered carries, which would otherwise arrive as the page
  // number.
  connect(action("selectPage"), &QAction::triggered, view_, [this] { view_->selectPage(); });
}

// Esc in a box takes back what was typed and gives the pages the keys
// again; the window's "Salir" must not see it. Nor must it see the Esc
// that closes the zoom box's open list: Qt offers the keys of a popup to
// the shortcuts of the window below, so the list's Esc is claimed here
// before the shortcuts and then closes the list as usual.
bool PreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool pageBox = watched == pageBox_;
  const bool zoomEdit = watched == zoomBox_->lineEdit();
  const bool zoomList = watched == zoomBox_->view();
  if (!pageBox && !zoomEdit && !zoomList) return QDialog::eventFilter(watched, event);
  // One Esc can bring two events. Accepting the ShortcutOverride keeps the window's shortcut from
  // firing and has the key delivered as a KeyPress instead.
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
  event->accept();
  // The list's KeyPress is let through, because the list closes itself on it.
  if (zoomList) return event->type() == QEvent::ShortcutOverride;
  if (event->type() == QEvent::KeyPress) {
    if (pageBox) updatePageLine();
    else updateZoomBox();
    view_->setFocus();
  }
  // Both events are consumed, so QDialog's own handling of Esc, which rejects, is not reached
  // either.
  return true;
}

void PreviewDialog::toggleFullScreen() {
  // Flipping one flag leaves the others, so a maximized window is maximized again after full
  // screen.
  setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void PreviewDialog::restoreViewState(const Options& options) {
  bool thumbnails = options.thumbnails;
  int zoom = options.zoom;
  QString mode;
  if (auto settings = viewSettings()) {
    thumbnails = settings->value(QStringLiteral("miniaturas"), thumbnails).toBool();
    mode = settings->value(QStringLiteral("ajuste")).toString();
    // A zoom the caller asks for wins over the one remembered.
    if (zoom <= 0) zoom = settings->value(QStringLiteral("ampliacion"), 0).toInt();
  }
  action("thumbnails")->setChecked(thumbnails);
  // setChecked emits toggled only on a change, so a check mark that was right from the start would
  // not reach the panel; its visibility is set here outright.
  thumbnails_->setVisible(thumbnails);
  // A zoom of 150 in the options gives 150 whatever was remembered; with 0 there, "fija" and 125
  // give 125, and "ancho" fits the width. Otherwise the view keeps the mode it started with.
  if (options.zoom > 0 || (mode == QStringLiteral("fija") && zoom > 0)) view_->setZoomPercent(zoom);
  else if (mode == QStringLiteral("ancho")) view_->fitWidth();
}

void PreviewDialog::saveViewState() const {
  auto settings = viewSettings();
  if (!settings) return;
  settings->setValue(QStringLiteral("miniaturas"), action("thumbnails")->isChecked());
  // restoreViewState compares with these same words. A fitted mode leaves an older "ampliacion" in
  // the file, which is ignored on restoring unless the mode is "fija".
  switch (view_->zoomMode()) {
    case PreviewPageView::ZoomMode::FitPage: settings->setValue(QStringLiteral("ajuste"), QStringLiteral("pagina")); break;
    case PreviewPageView::ZoomMode::FitWidth: settings->setValue(QStringLiteral("ajuste"), QStringLiteral("ancho")); break;
    case PreviewPageView::ZoomMode::Fixed:
      settings->setValue(QStringLiteral("ajuste"), QStringLiteral("fija"));
      settings->setValue(QStringLiteral("ampliacion"), static_cast<int>(std::lround(view_->zoomPercent())));
      break;
  }
}

void PreviewDialog::done(int result) {
  // Saved while the dialog is still open, and whichever way it ends: printing, leaving or closing
  // the window.
  saveViewState();
  QDialog::done(result);
}

}  // namespace rt
