// Window sizes within the screen (see screen_fit.h).
#include "programs/desk/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace app {

// Limits each side of a window separately, to 19/20 of the available width and 9/10 of the height,
// so an available area of 1024x768 allows at most 972x691; without any screen the wanted size is
// returned unchanged.
QSize fittedToScreen(const QWidget& window, QSize wanted) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return wanted;
  const QRect available = screen->availableGeometry();
  return wanted.boundedTo(QSize(available.width() * 19 / 20, available.height() * 9 / 10));
}

void resizeWithinScreen(QWidget& window, QSize wanted) { window.resize(fittedToScreen(window, wanted)); }

}  // namespace app
