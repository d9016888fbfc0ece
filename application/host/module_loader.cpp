// Finding and loading the statement module (see module_loader.h).
#include "application/host/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace host {

namespace {

// Needs the QApplication that main creates before it runs a command, since applicationDirPath()
// depends on it.
QStringList candidatePaths() {
  QStringList paths;
  const QByteArray fromEnv = qgetenv("LNSTM_MODULE");
  // A non-empty LNSTM_MODULE is the sole candidate: when its file is missing, the installed
  // modules are not tried in its place.
  if (!fromEnv.isEmpty()) {
    paths << QString::fromLocal8Bit(fromEnv);
    return paths;
  }
  const QString exeDir = QCoreApplication::applicationDirPath();
  paths << QDir(exeDir).filePath("../lib/liblnstm.so");
#ifdef LNSTM_INSTALL_LIBDIR
  paths << QDir(exeDir).filePath(QStringLiteral("../" LNSTM_INSTALL_LIBDIR "/liblnstm.so"));
#endif
#ifdef LNSTM_MODULE_DIR
  paths << QDir(QStringLiteral(LNSTM_MODULE_DIR)).filePath("liblnstm.so");
#endif
  return paths;
}

}  // namespace

StatementModule::StatementModule() {
  QString tried;
  for (const QString& path : candidatePaths()) {
    if (!QFileInfo::exists(path)) {
      // Kept for the final message, joined as "a, b".
      tried += (tried.isEmpty() ? "" : ", ") + path;
      continue;
    }
    library_ = std::make_unique<QLibrary>(QFileInfo(path).absoluteFilePath());
    // The first existing file decides: one that fails to load, or lacks LNSTM, ends the search
    // with an exception instead of giving way to the next candidate.
    if (!library_->load())
      throw std::runtime_error("no se pudo cargar el módulo del estado: " + library_->errorString().toStdString());
    procedure_ = reinterpret_cast<Procedure>(library_->resolve("LNSTM"));
    if (procedure_ == nullptr)
      throw std::runtime_error("el módulo del estado " + path.toStdString() + " no tiene el procedimiento LNSTM");
    return;
  }
  throw std::runtime_error("no se encontró el módulo del estado (se buscó en " + tried.toStdString() + ")");
}

}  // namespace host
