// Spanish for Qt's own texts (see language.h).
#include "application/host/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace host {

bool useSpanish(QCoreApplication& app) {
  const QLocale spanish(QLocale::Spanish);
  QLocale::setDefault(spanish);
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Handed to the application, which keeps it as long as its texts are asked for.
  translator->setParent(&app);
  return QCoreApplication::installTranslator(translator.release());
}

}  // namespace host
