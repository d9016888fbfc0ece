// What the clerk is told when the database fails: a Spanish sentence
// saying what happened and what to do, with the engine's own text (often
// English, sometimes several lines: libpq's "Is the server running...")
// kept as the detail, never shown alone.
#pragma once

#include <QString>

class QWidget;

namespace app {

struct DatabaseMessage {
  QString summary;  // one Spanish sentence or two, on one line
  QString detail;   // the whole text as the desk or the engine gave it
};

// The explanation of a failure's text: the desk's own Spanish message
// ("No se puede abrir la base de datos X: file is not a database"), an
// engine's text, or both. A text that holds nothing known is told as a
// failure of the database, with the text as its detail.
DatabaseMessage explainDatabaseFailure(const QString& text);

// One line for the status bar: the summary alone.
QString statusLineOf(const DatabaseMessage& message);

// A warning that does not hold the caller: the summary as its text, the
// detail in its "Mostrar detalles" part; both plain text (they hold file
// names and the database's own texts).
void warnAbout(QWidget* parent, const QString& title, const DatabaseMessage& message);

}  // namespace app
