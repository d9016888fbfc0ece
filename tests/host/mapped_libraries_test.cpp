// What a run of the lnstm command maps: a statement on SQLite loads no
// client of a database server (nor the TLS library they bring), and one
// to a PDF file, like the help, no client of the print server (libcups
// and the TLS, kerberos and service discovery it brings), so that starting
// it costs only what SQLite and the output need. The dynamic
// loader's own account of every object it loads (LD_DEBUG=files), needed
// at start or opened later (a Qt plugin and what it needs), is read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/command_run.h"

namespace {

using lnstm::test::CommandOutcome;

struct TracedRun {
  CommandOutcome outcome;
  QSet<QString> loaded;  // the file names of the objects the loader mapped
};

// One run with the loader's account written to files in `dir` (one per
// process, "ld.PID").
TracedRun tracedRun(const QTemporaryDir& dir, const QStringList& args) {
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  env.insert("LD_DEBUG", "files");
  env.insert("LD_DEBUG_OUTPUT", dir.filePath("ld"));
  TracedRun run;
  run.outcome = lnstm::test::finishCommand(*lnstm::test::startCommand(args, env));
  // "file=libpq.so.5 [0];  needed by ..." or "...;  dynamically loaded by ..."
  static const QRegularExpression fileLine(QStringLiteral(R"(\sfile=(\S+)\s+\[\d+\];)"));
  for (const QFileInfo& log : QDir(dir.path()).entryInfoList({"ld.*"}, QDir::Files)) {
    QFile f(log.filePath());
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromLocal8Bit(f.readAll());
    for (const QRegularExpressionMatch& m : fileLine.globalMatch(text))
      run.loaded.insert(QFileInfo(m.captured(1)).fileName());
    f.remove();
  }
  return run;
}

QStringList serverClients(const QSet<QString>& loaded) {
  static const QRegularExpression client(QStringLiteral(R"(^lib(pq|odbc|mysqlclient|mariadb|ssl)\.so)"));
  QStringList found;
  for (const QString& name : loaded)
    if (client.match(name).hasMatch()) found << name;
  return found;
}

// libcups comes with Qt's CUPS plugin, loaded with the first printer.
QStringList printServerClients(const QSet<QString>& loaded) {
  static const QRegularExpression client(QStringLiteral(R"(^lib(cups|gnutls|avahi-client)\.so)"));
  QStringList found;
  for (const QString& name : loaded)
    if (client.match(name).hasMatch()) found << name;
  return found;
}

TEST(MappedLibraries, ASqliteStatementLoadsNoServerClient) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString db = dir.filePath("demo.sqlite");
  ASSERT_EQ(lnstm::test::finishCommand(*lnstm::test::startCommand({"init-demo", db})).status, 0);
  const QString pdf = dir.filePath("out/estado.pdf");
  const TracedRun run = tracedRun(dir, {"print", "--db", db, "--employee", "1001", "--loan", "P-2021-001", "--batch",
                                        "--dest", "Disco", "--out", pdf, "--preview", "print"});
  ASSERT_EQ(run.outcome.status, 0) << run.outcome.err.toStdString();
  EXPECT_TRUE(QFileInfo(pdf).size() > 0);
  // The account is there and whole: it names the module and the SQLite
  // driver, which the statement loads while it runs.
  ASSERT_TRUE(run.loaded.contains("liblnstm.so")) << "the loader's account was not written";
  EXPECT_TRUE(run.loaded.contains("libqsqlite.so"));
  EXPECT_EQ(serverClients(run.loaded), QStringList{});
  EXPECT_EQ(printServerClients(run.loaded), QStringList{});
}

// The database set-up commands need no window system: no platform plugin
// (the offscreen one the other batch commands take) is loaded.
TEST(MappedLibraries, TheDatabaseSetUpLoadsNoWindowSystem) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* command : {"init-db", "init-demo"}) {
    SCOPED_TRACE(command);
    const QString db = dir.filePath(QStringLiteral("%1.sqlite").arg(command));
    const TracedRun run = tracedRun(dir, {command, db});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.err.toStdString();
    ASSERT_TRUE(run.loaded.contains("libqsqlite.so")) << "the loader's account was not written";
    EXPECT_TRUE(QFileInfo(db).size() > 0);
    QStringList platforms;
    for (const QString& name : run.loaded)
      if (name.startsWith("libq") && (name.contains("offscreen") || name.contains("xcb") || name.contains("wayland")))
        platforms << name;
    EXPECT_EQ(platforms, QStringList{});
  }
}

TEST(MappedLibraries, TheHelpLoadsNoServerClient) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TracedRun run = tracedRun(dir, {"--help"});
  ASSERT_EQ(run.outcome.status, 0) << run.outcome.err.toStdString();
  // The payroll library, by its versioned name, is among what the command needs.
  ASSERT_TRUE(run.loaded.contains("libpayroll.so.0")) << "the loader's account was not written";
  EXPECT_EQ(serverClients(run.loaded), QStringList{});
  EXPECT_EQ(printServerClients(run.loaded), QStringList{});
}

}  // namespace
