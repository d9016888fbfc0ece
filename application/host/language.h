// The language of the command's windows: Spanish, Qt's own dialogs (file
// chooser, font and print dialogs, standard buttons) included.
#pragma once

class QCoreApplication;

namespace host {

// Makes Spanish the application's locale and installs Qt's Spanish
// translations (qtbase_es.qm of the system's Qt translation package, in
// QLibraryInfo's translations folder) into the application, which owns
// them. False when the translations are not installed: Qt's dialogs then
// stay in English.
bool useSpanish(QCoreApplication& app);

}  // namespace host
