// The progress window in its two forms: the Qt window laid out in dialog
// units, and the text thermometer on a terminal's standard error.
#include "statement/progress/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "runtime/text/codepage.h"
#include "runtime/windows/windows.h"

namespace lnstm {
namespace {

constexpr const char* kInitialTitle = "Progress...";

QString fromCp1252(std::string_view text) { return QString::fromStdString(rt::toUtf8(text)); }

// The window stays up until the statement releases it: the statement reads
// no events from it, so a close from the title bar is refused.
class ProgressWidget : public QWidget {
 public:
  ProgressWidget() : QWidget(nullptr, Qt::Dialog) {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

class ProgressWindow::QtForm {
 public:
  QtForm() : window_(std::make_unique<ProgressWidget>()) {
    window_->setObjectName(QStringLiteral("PROGRESSWINDOW"));
    bar_ = new QProgressBar(window_.get());  // owned by the window
    bar_->setObjectName(QStringLiteral("PROGRESS:THERMOMETER"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    userString_ = centredLabel("PROGRESS:USERSTRING");
    pctText_ = centredLabel("PROGRESS:PCTTEXT");
    cancel_ = new QPushButton(QStringLiteral("Cancel"), window_.get());
    cancel_->setObjectName(QStringLiteral("PROGRESS:CANCEL"));
    layOut();
  }

  QWidget* widget() const { return window_.get(); }

  void setTitle(std::string_view title) { window_->setWindowTitle(fromCp1252(title)); }
  void setUserString(std::string_view text) { userString_->setText(fromCp1252(text)); }
  void setPctText(std::string_view text) { pctText_->setText(fromCp1252(text)); }

  void show(int value) {
    bar_->setValue(value);
    window_->show();
  }

  // The work holds the thread, so paint now and let Qt deliver what the
  // window needs to appear, without taking the user's input.
  void redraw(int value) {
    bar_->setValue(value);
    if (!window_->isVisible()) window_->show();
    window_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  QLabel* centredLabel(const char* name) {
    auto* label = new QLabel(window_.get());
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
  }

  void place(QWidget* w, int x, int y, int width, int height) const {
    const QFontMetrics fm(window_->font());
    w->setGeometry(rt::dialogUnitsToPixelsX(x, fm), rt::dialogUnitsToPixelsY(y, fm),
                   rt::dialogUnitsToPixelsX(width, fm), rt::dialogUnitsToPixelsY(height, fm));
  }

  void layOut() {
    const QFontMetrics fm(window_->font());
    window_->setFixedSize(rt::dialogUnitsToPixelsX(142, fm), rt::dialogUnitsToPixelsY(59, fm));
    place(bar_, 15, 15, 111, 12);
    place(userString_, 0, 3, 141, 10);
    place(pctText_, 0, 30, 141, 10);
    place(cancel_, 45, 42, 50, 15);
  }

  std::unique_ptr<QWidget> window_;
  QProgressBar* bar_ = nullptr;
  QLabel* userString_ = nullptr;
  QLabel* pctText_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// A line "title [#####.....] 42%" rewritten in place on a terminal.
class ProgressWindow::TextForm {
 public:
  // A host that takes the thread's lines (see rt::ThreadMessageSink)
  // draws its own progress.
  TextForm() : terminal_(::isatty(::fileno(stderr)) == 1 && !rt::threadMessagesTaken()) {}

  void draw(std::string_view titleCp1252, int value) {
    if (!terminal_) return;
    constexpr int kWidth = 40;
    const int filled = std::clamp(value, 0, 100) * kWidth / 100;
    const std::string title = rt::toUtf8(titleCp1252);
    std::fprintf(stderr, "\r\033[K%s [%s%s] %3d%%", title.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), value);
    std::fflush(stderr);
    drawn_ = true;
  }

  void finish() {
    if (drawn_) {
      std::fputc('\n', stderr);
      std::fflush(stderr);
    }
    drawn_ = false;
  }

 private:
  bool terminal_;
  bool drawn_ = false;
};

ProgressWindow::ProgressWindow(std::uint8_t& pctShown) : pctShown_(pctShown), title_(kInitialTitle) {}

ProgressWindow::~ProgressWindow() { close(); }

void ProgressWindow::open() {
  if (open_) return;
  open_ = true;
  if (rt::windowsAvailable()) {
    qt_ = std::make_unique<QtForm>();
    qt_->setTitle(title_);
    qt_->setUserString(userString_);
    qt_->setPctText(pctText_);
    qt_->show(pctShown_);
  } else {
    text_ = std::make_unique<TextForm>();
    text_->draw(title_, pctShown_);
  }
}

void ProgressWindow::close() {
  if (text_) text_->finish();
  text_.reset();
  qt_.reset();
  open_ = false;
}

void ProgressWindow::setTitle(std::string_view titleCp1252) {
  if (titleCp1252 == title_) return;
  title_ = titleCp1252;
  if (qt_) qt_->setTitle(title_);
}

void ProgressWindow::setText(Control control, std::string_view textCp1252) {
  if (control == Control::UserString) {
    userString_ = textCp1252;
    if (qt_) qt_->setUserString(userString_);
  } else {
    pctText_ = textCp1252;
    if (qt_) qt_->setPctText(pctText_);
  }
}

void ProgressWindow::redraw() {
  ++redraws_;
  if (qt_) qt_->redraw(pctShown_);
  if (text_) text_->draw(title_, pctShown_);
}

QWidget* ProgressWindow::widget() const { return qt_ ? qt_->widget() : nullptr; }

}  // namespace lnstm
