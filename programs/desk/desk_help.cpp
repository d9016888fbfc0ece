// The desk's help (see desk_help.h).
#include "programs/desk/desk_help.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "programs/desk/screen_fit.h"

namespace app {
namespace {

// Shows the desk's help: the manual, the table of shortcuts and the "about" box. The manual's text
// comes from the program's resources, with a short notice in its place if it cannot be read, so
// the window opens either way. The manual and the shortcuts are built as bare widgets and handed
// to helpWindow, which frames them; the caller then sizes and shows the window. None of the three
// holds its caller, and each frees itself when closed, so every request makes a new one.
QString manualText() {
  QFile page(QStringLiteral(":/lnstm/ayuda.md"));
  if (!page.open(QIODevice::ReadOnly)) return QStringLiteral("# Manual\n\nEl manual no está en este programa.");
  return QString::fromUtf8(page.readAll());
}

// A window with `content` above a "Cerrar" button, freed when closed.
QDialog* helpWindow(QWidget* parent, const char* name, const QString& title, QWidget* content) {
  auto* window = new QDialog(parent);
  window->setObjectName(QLatin1String(name));
  window->setWindowTitle(title);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The callers make the content without a parent; from here the window owns it and frees it.
  content->setParent(window);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Cerrar"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(content, 1);
  layout->addWidget(buttons);
  return window;
}

}  // namespace

QIcon lnstmIcon() { return QIcon(QStringLiteral(":/lnstm/lnstm.svg")); }

void showManual(QWidget* parent) {
  auto* page = new QTextBrowser;
  page->setObjectName(QStringLiteral("manualPage"));
  page->setOpenExternalLinks(false);
  page->setMarkdown(manualText());  // the program's own page, no text from outside
  QDialog* window = helpWindow(parent, "manual", QStringLiteral("Manual de uso — lnstm"), page);
  resizeWithinScreen(*window, {window->fontMetrics().averageCharWidth() * 80, window->fontMetrics().height() * 36});
  window->show();
}

void showShortcuts(QWidget* parent, const QList<QAction*>& actions) {
  QList<QAction*> keyed;
  // Filtered first, so that the table can be made with its final number of rows. The actions must
  // not be null.
  for (QAction* a : actions)
    if (!a->shortcut().isEmpty()) keyed << a;
  auto* table = new QTableWidget(static_cast<int>(keyed.size()), 2);
  table->setObjectName(QStringLiteral("shortcutTable"));
  table->setHorizontalHeaderLabels({QStringLiteral("Teclas"), QStringLiteral("Orden")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  for (int row = 0; row < keyed.size(); ++row) {
    const QAction* a = keyed[row];
    QStringList keys;
    // An action may have several shortcuts; they share one cell, as in "Ctrl+O, F3".
    for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
    table->setItem(row, 0, new QTableWidgetItem(keys.join(QStringLiteral(", "))));
    // Menu marks are dropped from a copy of the text: "&Abrir…" is listed as "Abrir".
    table->setItem(row, 1, new QTableWidgetItem(QString(a->text()).remove(u'&').remove(u'…')));
  }
  // Columns and rows take their size before the window does, since its size is added up from the
  // header lengths.
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  QDialog* window = helpWindow(parent, "shortcuts", QStringLiteral("Atajos de teclado — lnstm"), table);
  // The whole list at once, where the screen has room for it.
  const int line = window->fontMetrics().height();
  // The extra lines leave room for margins and the button: with a line of 20, rows of 300 and a
  // header of 25, the height is 300 + 25 + 120 = 445.
  resizeWithinScreen(*window, {table->horizontalHeader()->length() + line * 4,
                               table->verticalHeader()->length() + table->horizontalHeader()->height() + line * 6});
  window->show();
}

void showAbout(QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Acerca de lnstm"), QString(), QMessageBox::Ok,
                              parent);
  box->setObjectName(QStringLiteral("about"));
  box->setIconPixmap(lnstmIcon().pixmap(64, 64));
  box->setTextFormat(Qt::RichText);  // the program's own text, nothing from outside
  // Both values go in with one arg() call, so neither is searched for place marks. qVersion()
  // gives the Qt the program is running with, which can differ from the one it was built with.
  box->setText(QStringLiteral("<h3>lnstm %1</h3>"
                              "<p>Impresión de Libranzas: los estados de cuenta de los préstamos por libranza "
                              "de la nómina.</p>"
                              "<p>Licencia MIT. Usa Qt %2 (LGPL-3), SQLite, libpq, MariaDB Connector/C y "
                              "unixODBC.</p>")
                   .arg(QStringLiteral(LNSTM_VERSION), QString::fromLatin1(qVersion())));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace app
