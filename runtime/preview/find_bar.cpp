// Finding a text on the pages of the preview (see find_bar.h).
#include "runtime/preview/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace rt {
namespace {

// The tip doubles as the accessible name, so a screen reader announces the full action and its key
// instead of the short caption. The parent owns the button.
QToolButton* button(QWidget* parent, const QString& text, const QString& tip, const char* name) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// Keeps a reference to the view, so the view must outlive the bar. The child widgets belong to the
// bar through Qt's parent chain.
FindBar::FindBar(PreviewPageView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("findBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  auto* label = new QLabel(QStringLiteral("&Buscar:"), this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("findText"));
  edit_->setClearButtonEnabled(true);
  edit_->setPlaceholderText(QStringLiteral("Texto de las páginas"));
  edit_->setAccessibleName(QStringLiteral("Buscar"));
  // The buddy makes the label's "&B" mnemonic move the focus to the edit field.
  label->setBuddy(edit_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("findStatus"));
  status_->setTextFormat(Qt::PlainText);
  QToolButton* previous = button(this, QStringLiteral("Anterior"), QStringLiteral("Coincidencia anterior (Mayús+F3)"), "findPrevious");
  QToolButton* next = button(this, QStringLiteral("Siguiente"), QStringLiteral("Coincidencia siguiente (F3)"), "findNext");
  QToolButton* done = button(this, QStringLiteral("Cerrar"), QStringLiteral("Cerrar la búsqueda (Esc)"), "findClose");
  layout->addWidget(label);
  layout->addWidget(edit_, 1);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(status_);
  layout->addWidget(done);
  // Every change of the text runs a whole new search, whether typed, pasted or made with the clear
  // button.
  connect(edit_, &QLineEdit::textChanged, this, &FindBar::search);
  connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
  connect(next, &QToolButton::clicked, this, &FindBar::findNext);
  connect(done, &QToolButton::clicked, this, &FindBar::close);
  // Enter and Esc reach the edit field first, so they are caught by a filter on it.
  edit_->installEventFilter(this);
  hide();
}

QString FindBar::status() const { return status_->text(); }

void FindBar::open() {
  show();
  edit_->setFocus(Qt::ShortcutFocusReason);
  edit_->selectAll();
  // Closing took the marks off the view but kept matches_, so reopening puts them back without
  // searching again.
  if (!matches_.empty()) showCurrent();
}

void FindBar::close() {
  hide();
  // An empty list with index -1 removes the marks from the view only; matches_ and current_ keep
  // their values.
  view_.setMarks({}, -1);
  view_.setFocus();
  emit closed();
}

// Enter goes on, Shift+Enter back; Esc closes the bar, and nothing else:
// the window behind must not take it for "Salir".
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  const auto type = event->type();
  // Qt asks with ShortcutOverride before it triggers a shortcut. Accepting that event makes the
  // key arrive as an ordinary KeyPress instead.
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool escape = key->key() == Qt::Key_Escape;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  if (!escape && !enter) return false;
  event->accept();
  // Act on KeyPress alone: the same keystroke has already passed as ShortcutOverride, and acting
  // on both would move two matches.
  if (type == QEvent::KeyPress) {
    if (escape) close();
    else step(key->modifiers().testFlag(Qt::ShiftModifier) ? -1 : +1);
  }
  return true;
}

// Every page is looked through: a statement's pages are read one after
// another, and only the marks are kept.
void FindBar::search(const QString& text) {
  matches_.clear();
  current_ = -1;
  if (!text.trimmed().isEmpty()) {
    for (int n = 1; n <= view_.pageCount(); ++n) {
      const PageImage image = view_.pageOnce(n);
      // A page that could not be read has no model to search, so it adds no matches.
      if (!image.page) continue;
      // Pages are visited in ascending order, so matches_ stays sorted by page; the choice of the
      // current match below relies on that.
      for (const PageText::Match& match : PageText(*image.page).find(text)) matches_.push_back({n, match.box});
    }
  }
  // The first match at or after the page one is on.
  for (std::size_t i = 0; i < matches_.size() && current_ < 0; ++i)
    if (matches_[i].page >= view_.currentPage()) current_ = static_cast<int>(i);
  // All matches lie before the current page, so go round to the first. With matches on pages 2 and
  // 5, page 3 selects the one on 5, page 7 the one on 2.
  if (current_ < 0 && !matches_.empty()) current_ = 0;
  showCurrent();
}

void FindBar::step(int by) {
  if (matches_.empty()) return;
  const int count = static_cast<int>(matches_.size());
  // The remainder of a negative number is negative in C++, hence the added count: from 0 back by
  // one of 12 gives -1, then 11.
  current_ = ((current_ + by) % count + count) % count;
  showCurrent();
}

void FindBar::showCurrent() {
  if (edit_->text().trimmed().isEmpty()) status_->clear();
  else if (matches_.empty()) status_->setText(QStringLiteral("Sin resultados"));
  else status_->setText(QStringLiteral("%1 de %2").arg(current_ + 1).arg(matches_.size()));
  // Also runs when nothing was found, so that the marks of the previous search disappear.
  view_.setMarks(matches_, current_);
  if (current_ >= 0) {
    const auto& match = matches_[static_cast<std::size_t>(current_)];
    view_.reveal(match.page, match.box);
  }
}

}  // namespace rt
