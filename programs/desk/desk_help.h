// The desk's "Ayuda" menu: the user's manual (the Spanish help page
// compiled into the program), the keyboard shortcuts of the window's own
// actions, and the about boxes of lnstm and of Qt. Also the window icon,
// the same SVG the program's package installs.
#pragma once

#include <QIcon>
#include <QList>

class QAction;
class QWidget;

namespace app {

// lnstm's icon (resources/lnstm.svg, compiled in).
QIcon lnstmIcon();

// A window of its own, beside the desk: the manual.
void showManual(QWidget* parent);
// The shortcuts of the actions given, as they are set: the list cannot
// drift from the keys the window really takes.
void showShortcuts(QWidget* parent, const QList<QAction*>& actions);
// "Acerca de lnstm": version, what it does, licence.
void showAbout(QWidget* parent);

}  // namespace app
