// Runs of the built `lnstm` command as a child process, for the tests of
// the host: the environment they run in (no desktop, offscreen, and an
// empty configuration folder, so that the user's remembered settings never
// steer a test unless it gives its own), and what a run gave.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace lnstm::test {

struct CommandOutcome {
  int status = -1;  // -1: it did not finish, or it crashed
  QString out;
  QString err;
};

inline const QTemporaryDir& emptyConfigFolder() {
  static const QTemporaryDir dir;
  return dir;
}

inline QProcessEnvironment commandEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("XDG_CONFIG_HOME", emptyConfigFolder().path());
  return env;
}

// Started, not yet waited for.
inline std::unique_ptr<QProcess> startCommand(const QStringList& args,
                                              const QProcessEnvironment& env = commandEnvironment()) {
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(env);
  p->start(QStringLiteral(LNSTM_BINARY_DIR "/bin/lnstm"), args);
  return p;
}

inline CommandOutcome finishCommand(QProcess& p, int timeoutMs = 120000) {
  if (!p.waitForFinished(timeoutMs)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace lnstm::test
