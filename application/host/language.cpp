// Spanish for Qt's own texts, UTF-8 for the process (see language.h).
#include "application/host/language.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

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

bool useUtf8Characters() {
  std::setlocale(LC_ALL, "");
  const auto isUtf8 = [] {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  };
  if (isUtf8()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && isUtf8();
}

}  // namespace host
