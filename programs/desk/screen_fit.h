// Window sizes that fit the screen: a size wanted (in the window's own
// units, which a screen scale or a large font makes bigger) cut to the room
// the screen has, so that no window of the desk opens past the screen's
// edge at 1024x768 or at a screen scale of 2.
#pragma once

#include <QSize>

class QWidget;

namespace app {

// `wanted` bounded by the available geometry of the screen the window is
// on (else the primary screen's), less a margin for the window's frame.
QSize fittedToScreen(const QWidget& window, QSize wanted);

// Resizes the window to fittedToScreen(wanted).
void resizeWithinScreen(QWidget& window, QSize wanted);

}  // namespace app
