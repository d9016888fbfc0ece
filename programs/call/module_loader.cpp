// Finding and loading the statement module (see module_loader.h).
#include "programs/call/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <stdexcept>

namespace app {

namespace {

QStringList candidatePaths() {
  QStringList paths;
  const QByteArray fromEnv = qgetenv("LNSTM_MODULE");
  if (!fromEnv.isEmpty()) {
    paths << QString::fromLocal8Bit(fromEnv);
    return paths;
  }
  // Both relative to the command, as its run path is: an installed tree
  // or a build tree that is moved still finds its own module, and never
  // one of the build folder it was made in. The private folder first, so
  // that an installed command never takes a stray ../lib/liblnstm.so.
  const QDir exeDir(QCoreApplication::applicationDirPath());
  paths << exeDir.filePath(QStringLiteral(LNSTM_MODULE_FROM_BINDIR "/liblnstm.so"));
  paths << exeDir.filePath(QStringLiteral("../lib/liblnstm.so"));
  return paths;
}

}  // namespace

StatementModule::StatementModule() {
  QString tried;
  for (const QString& path : candidatePaths()) {
    if (!QFileInfo::exists(path)) {
      tried += (tried.isEmpty() ? "" : ", ") + path;
      continue;
    }
    library_ = std::make_unique<QLibrary>(QFileInfo(path).absoluteFilePath());
    if (!library_->load())
      throw std::runtime_error("no se pudo cargar el módulo del estado: " + library_->errorString().toStdString());
    procedure_ = reinterpret_cast<ModuleProcedure>(library_->resolve("LNSTM"));
    if (procedure_ == nullptr)
      throw std::runtime_error("el módulo del estado " + path.toStdString() + " no tiene el procedimiento LNSTM");
    return;
  }
  throw std::runtime_error("no se encontró el módulo del estado (se buscó en " + tried.toStdString() + ")");
}

}  // namespace app
