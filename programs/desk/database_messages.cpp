// The database's failures in Spanish (see database_messages.h).
#include "programs/desk/database_messages.h"

#include <QMessageBox>
#include <QRegularExpression>

#include <array>

#include "programs/desk/desk_models.h"

namespace app {
namespace {

// What an engine's text says, matched without regard to case, and what
// the clerk is told of it. The first that matches is taken: the more
// particular causes come before the general ones.
struct KnownCause {
  // Alternatives split by "|", read as a regular expression and searched for anywhere in the text.
  // A dot, bracket or question mark meant literally must be escaped here, as the quotes in the
  // database-name entry are only C++ escapes.
  const char* pattern;
  // Becomes the summary unchanged, so it has to make sense without the engine's text beside it.
  const char* told;
};

// An entry's place in the table is part of its meaning. The text 'database "nomina" does not
// exist' fits both the entry for an unknown database and the later one for missing tables, whose
// pattern holds a bare "does not exist"; the earlier one answers. With the two exchanged, the
// clerk would be told that a table is missing. The array's size is deduced, so an entry can be
// added without touching a count.
constexpr std::array kCauses{
    KnownCause{"file is not a database|database disk image is malformed|dañado o no es una base de datos",
               "El archivo no es una base de datos SQLite, o está dañado. Elija el archivo de la base de datos "
               "de nómina, o recupérelo de una copia de seguridad."},
    KnownCause{"no es un archivo regular",
               "La base de datos no es un archivo regular (una FIFO, un dispositivo o una carpeta): no se abre "
               "como tal. Elija el archivo de la base de datos de nómina."},
    KnownCause{"unable to open database file|no such file|ya no existe|No existe la base de datos",
               "El archivo de la base de datos no está o no se puede abrir. Compruebe que sigue en su carpeta y "
               "que usted puede leerlo, y ábralo de nuevo (Ctrl+O)."},
    KnownCause{"attempt to write a readonly database|read-only|readonly",
               "La base de datos no admite cambios desde este equipo (solo lectura). Pida permiso de escritura "
               "al administrador."},
    KnownCause{"database is locked|database table is locked|lock wait timeout|deadlock",
               "La base de datos está ocupada por otro programa. Espere un momento y vuelva a intentarlo."},
    KnownCause{"password authentication failed|access denied|authentication|no password supplied|"
               "login failed|permission denied|must be owner|command denied",
               "El servidor rechazó el usuario o la contraseña, o el usuario no tiene permiso. Revise el usuario "
               "de la dirección y la contraseña guardada (PGPASSWORD, ~/.pgpass, MYSQL_PWD, ~/.my.cnf o el DSN), "
               "o pida el permiso al administrador."},
    KnownCause{"database \"[^\"]*\" does not exist|unknown database",
               "El servidor no tiene esa base de datos. Revise el nombre de la base de datos en la dirección."},
    KnownCause{"connection refused|could not connect|can't connect|is the server running|no route to host|"
               "could not translate host name|unknown (mysql )?server host|name or service not known|"
               "timeout expired|timed out|server closed the connection|server has gone away|lost connection|"
               "terminating connection|se perdió la conexión",
               "No se pudo conectar con el servidor de la base de datos, o la conexión se cortó. Compruebe que el "
               "servidor está en marcha y que la dirección es la correcta, o avise al administrador."},
    KnownCause{"data source name not found|no default driver specified|can't open lib|file not found",
               "El origen de datos ODBC no está configurado en este equipo. Revise el DSN en ~/.odbc.ini o "
               "/etc/odbc.ini, o escriba la dirección completa del servidor."},
    KnownCause{"unique constraint failed|duplicate key|duplicate entry|violation of unique|violates unique",
               "Ya existe un registro con esa misma clave en la base de datos. Use otro código, o corrija el "
               "registro que ya está."},
    KnownCause{"no such table|no such column|does not exist|doesn't exist|unknown column|invalid object name|"
               "invalid column name|falta la tabla|falta la columna",
               "A la base de datos le falta una tabla o una columna de la nómina: no es una base de datos de "
               "nómina completa. Abra la base de datos de nómina correcta o avise al administrador."},
    KnownCause{"disk is full|database or disk is full|no space left",
               "El disco donde está la base de datos está lleno. Libere espacio y vuelva a intentarlo."},
};

// Told when no pattern matches, an empty text included, since no pattern in the table matches
// nothing. It sends the clerk to the detail, which explainDatabaseFailure fills in here too.
constexpr const char* kUnknownCause =
    "La base de datos informó de un error. Vuelva a intentarlo; si se repite, avise al administrador con el "
    "detalle.";

// Puts a text on one line; spaces inside a line are left as they are.
QString collapsed(QString text) {
  // The blanks around a line break go with it, and \s also takes further breaks: "uno \n\n dos"
  // becomes "uno dos", with a single space.
  text.replace(QRegularExpression(QStringLiteral("\\s*\n\\s*")), QStringLiteral(" "));
  return text.trimmed();
}

}  // namespace

// The patterns are tried on the text as it came, while the detail goes through visibleText;
// whatever that changes for display cannot alter which cause is found.
DatabaseMessage explainDatabaseFailure(const QString& text) {
  const QString detail = visibleText(text.trimmed());
  for (const KnownCause& cause : kCauses) {
    // The patterns hold accented letters ("dañado", "conexión"), hence fromUtf8. The expression is
    // built here because a constexpr table can hold the literals but not a QRegularExpression.
    const QRegularExpression pattern(QString::fromUtf8(cause.pattern), QRegularExpression::CaseInsensitiveOption);
    // Returning at the first match is what gives the table's order its effect. A pattern with a
    // syntax error matches nothing, so its entry would be passed over without the caller knowing.
    if (pattern.match(text).hasMatch()) return {QString::fromUtf8(cause.told), detail};
  }
  return {QString::fromUtf8(kUnknownCause), detail};
}

// The summaries of the table have no line breaks, but a DatabaseMessage can be filled in
// elsewhere; collapsing keeps the status bar to one line in that case too.
QString statusLineOf(const DatabaseMessage& message) { return collapsed(message.summary); }

// The title given is the box's main text, above the summary; the window's own title stays "lnstm".
void warnAbout(QWidget* parent, const QString& title, const DatabaseMessage& message) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("lnstm"), QString(), QMessageBox::Ok, parent);
  // Set while the box is still empty: the default format guesses whether a text is markup, and a
  // file name could look like it.
  box->setTextFormat(Qt::PlainText);
  box->setText(title);
  box->setInformativeText(message.summary);
  box->setDetailedText(message.detail);
  // The box outlives this function, so it is made with new and frees itself once closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, where exec() would wait for the answer; the caller goes on before the
  // clerk has read the warning.
  box->open();
}

}  // namespace app
