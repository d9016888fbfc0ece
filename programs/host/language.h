// The language of the command's windows: Spanish, Qt's own dialogs (file
// chooser, font and print dialogs, standard buttons) included; and the
// character set of the process: UTF-8, whatever the caller's locale.
#pragma once

class QCoreApplication;

namespace host {

// Makes Spanish the application's locale and installs Qt's Spanish
// translations (qtbase_es.qm of the system's Qt translation package, in
// QLibraryInfo's translations folder) into the application, which owns
// them, with the few texts of the file dialogs that catalogue lacks. False
// when the translations are not installed: Qt's dialogs then stay in
// English, those few texts aside.
bool useSpanish(QCoreApplication& app);

// Makes the process's character set (LC_CTYPE) UTF-8: the caller's locale
// is taken from the environment, and when its character set is another
// (no LANG at all is "C", ASCII), LC_CTYPE becomes C.UTF-8. The libraries
// that turn texts into the process's character set (the SQLite ODBC driver
// does, for every SQL statement) then keep every character. Called once
// the QCoreApplication exists, which applies the environment's locale
// itself. False when no UTF-8 locale could be set.
bool useUtf8Characters();

}  // namespace host
