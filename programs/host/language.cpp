// Spanish for Qt's own texts, UTF-8 for the process (see language.h).
#include "programs/host/language.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <utility>

namespace host {
namespace {

// The texts of Qt's file dialogs that Qt's Spanish catalogue (6.4) lacks:
// the file model's type of a folder, a drive, a link, a plain file.
class MissingQtTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static constexpr std::pair<const char*, const char*> kTexts[] = {
        {"Drive", "Unidad"},           {"Folder", "Carpeta"}, {"File Folder", "Carpeta de archivos"},
        {"Alias", "Alias"},            {"Shortcut", "Acceso directo"},
        {"%1 File", "Archivo %1"},     {"File", "Archivo"},
    };
    for (const auto& [english, spanish] : kTexts)
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(spanish);
    return {};
  }
};

// Qt looks in the translator installed last first: these go in before
// Qt's catalogue, whose own texts, once it has them, are taken instead.
void installMissingQtTexts(QCoreApplication& app) {
  QCoreApplication::installTranslator(new MissingQtTexts(&app));  // the application owns it
}

}  // namespace

bool useSpanish(QCoreApplication& app) {
  const QLocale spanish(QLocale::Spanish);
  QLocale::setDefault(spanish);
  installMissingQtTexts(app);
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
