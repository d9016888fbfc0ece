// The lnstm command as scripts use it: its exit statuses, its one-line
// errors, and a batch run that writes the exported pages.
#include <gtest/gtest.h>

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/file_damage.h"

namespace {

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome lnstm(const QStringList& args, const QList<QPair<QString, QString>>& environment = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const auto& [name, value] : environment) env.insert(name, value);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(LNSTM_BINARY_DIR "/bin/lnstm"), args);
  if (!p.waitForFinished(120000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class Command : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    db = dir->filePath("demo.sqlite");
    const Outcome r = lnstm({"init-demo", db});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
  }
  static void TearDownTestSuite() { delete dir; }
  static QStringList printArgs(const QStringList& extra) {
    return QStringList{"print", "--db", db, "--employee", "1001", "--loan", "P-2021-001", "--batch"} + extra;
  }
  static inline QTemporaryDir* dir = nullptr;
  static inline QString db;
};

TEST_F(Command, BadCommandLinesExitWithUsageStatusAndOneLine) {
  const QList<QStringList> cases = {
      {},
      {"frobnicate"},
      {"print", "--db", "x"},
      {"print", "--db", "x", "--employee", "1", "--loan", "2", "--copies", "zero"},
      {"print", "--db", "x", "--employee", "1", "--loan", "2", "--preview", "maybe"},
      {"print", "--db", "x", "--employee", "1", "--loan", "2", "--bogus"},
  };
  for (const QStringList& args : cases) {
    const Outcome r = lnstm(args);
    EXPECT_EQ(r.status, 64) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("lnstm: ")) << r.err.toStdString();
  }
}

TEST_F(Command, FailuresOutsideTheStatementExitWithOne) {
  const Outcome noDb = lnstm({"print", "--db", dir->filePath("missing.sqlite"), "--employee", "1001", "--loan",
                          "P-2021-001", "--batch"});
  EXPECT_EQ(noDb.status, 1);
  EXPECT_TRUE(noDb.err.contains("no such database")) << noDb.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir->filePath("missing.sqlite")));

  const Outcome noLoan = lnstm({"print", "--db", db, "--employee", "1001", "--loan", "NOPE", "--batch"});
  EXPECT_EQ(noLoan.status, 1);
  EXPECT_EQ(noLoan.err.count('\n'), 1) << noLoan.err.toStdString();
}

TEST_F(Command, AbandonedDeviceDialogExitsWithTwo) {
  const Outcome r = lnstm(printArgs({"--cancel-device"}));
  EXPECT_EQ(r.status, 2) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
}

TEST_F(Command, MetaFileRunWritesNumberedPagesAndTheIndex) {
  const QString base = dir->filePath("estado");
  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base, "--company", "Compañía Ñandú S.A."}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(base + "001.wmf"));
  QFile index(base + ".wsy");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  EXPECT_TRUE(index.readLine().startsWith("#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,240)"));
  EXPECT_TRUE(QString::fromLocal8Bit(index.readLine()).trimmed() == base + "001.wmf");
}

// What a person gets from the exported pages: another program (LibreOffice)
// opens the first and the last page and finds the statement in them.
TEST_F(Command, ExportedPagesOpenInLibreOfficeWithTheStatementsTexts) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is not installed";
  const QString base = dir->filePath("lo");
  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base, "--company", "Compañía Ñandú S.A."}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  QStringList pages;
  for (int n = 1; QFile::exists(base + QString::asprintf("%03d.wmf", n)); ++n)
    pages << base + QString::asprintf("%03d.wmf", n);
  ASSERT_FALSE(pages.isEmpty());

  QProcess convert;
  convert.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir->filePath("lo-profile")).toString(),
                          "--headless", "--convert-to", "pdf", "--outdir", dir->filePath("lo-pdf"),
                          pages.first(), pages.last()});
  ASSERT_TRUE(convert.waitForFinished(180000));
  const auto textOf = [&](const QString& page) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {dir->filePath("lo-pdf/" + QFileInfo(page).completeBaseName() + ".pdf"), "-"});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  };
  const QString first = textOf(pages.first());
  for (const char* expected : {"Impresion de Libranzas", "Compañía Ñandú S.A.", "Muñoz Peña", "Valor a Pagar"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << first.toStdString();
  const QString last = textOf(pages.last());
  for (const char* expected : {"Totales", "Señores", "crédito", "indemnización", "Codeudor"})
    EXPECT_TRUE(last.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << last.toStdString();
}

// The statement was produced but its output failed: exit 4, the reason in
// one line on standard error, and the earlier output as it was.
TEST_F(Command, AFailedOutputExitsWithFourAndSaysWhy) {
  const QString plain = dir->filePath("plain");
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("a file, not a folder");
  file.close();
  struct Case {
    const char* what;
    QStringList args;
    QString message;
  };
  const QList<Case> cases = {
      {"unknown printer", {"--dest", "Impresora", "--printer", "no_existe", "--preview", "print"},
       "La impresora no_existe no existe; no se imprimio nada"},
      {"Disco, a folder that cannot be made", {"--dest", "Disco", "--out", plain + "/estado.pdf", "--preview", "print"},
       "No se puede escribir el archivo " + plain + "/estado.pdf: una parte de la ruta no es una carpeta"},
      {"MetaFile, a folder that cannot be made", {"--dest", "MetaFile", "--out", plain + "/estado"},
       "No se pudieron exportar las paginas en " + plain + "/estado: una parte de la ruta no es una carpeta (" +
           plain + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = lnstm(printArgs(c.args));
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_EQ(r.err, c.message + "\n");
  }
}

// Real damage to the output folder, as root: a read-only file system for
// "Disco", a full disk for "MetaFile". The earlier files stay byte for
// byte.
TEST_F(Command, DamagedOutputFoldersKeepTheEarlierFiles) {
  LNSTM_REQUIRE_ROOT();
  const std::string disk = dir->filePath("disk").toStdString();
  lnstm::test::SmallDisk small(disk, 512 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  std::filesystem::create_directories(disk + "/pdf");
  std::filesystem::create_directories(disk + "/pages");
  ASSERT_EQ(lnstm(printArgs({"--dest", "Disco", "--out", QString::fromStdString(disk + "/pdf/estado.pdf"),
                             "--preview", "print"})).status, 0);
  ASSERT_EQ(lnstm(printArgs({"--dest", "MetaFile", "--out", QString::fromStdString(disk + "/pages/estado")})).status,
            0);
  const std::string earlierPdf = lnstm::test::bytesOf(disk + "/pdf/estado.pdf");
  const std::string earlierIndex = lnstm::test::bytesOf(disk + "/pages/estado.wsy");
  const std::string earlierPage = lnstm::test::bytesOf(disk + "/pages/estado001.wmf");
  ASSERT_FALSE(earlierPdf.empty());
  ASSERT_FALSE(earlierPage.empty());
  lnstm::test::ReadOnlyView view(disk + "/pdf", dir->filePath("view").toStdString());
  ASSERT_TRUE(view.mounted()) << view.error();
  ASSERT_TRUE(small.fillLeaving(0));

  const QString pdf = dir->filePath("view/estado.pdf");
  const Outcome readOnly = lnstm(printArgs({"--dest", "Disco", "--out", pdf, "--preview", "print"}));
  EXPECT_EQ(readOnly.status, 4);
  EXPECT_EQ(readOnly.err, "No se puede escribir el archivo " + pdf + ": el disco es de solo lectura\n");
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pdf/estado.pdf"), earlierPdf);

  const QString base = QString::fromStdString(disk + "/pages/estado");
  const Outcome full = lnstm(printArgs({"--dest", "MetaFile", "--out", base}));
  EXPECT_EQ(full.status, 4);
  EXPECT_EQ(full.err, "No se pudieron exportar las paginas en " + base + ": no queda espacio en el disco (" + base +
                          "001.wmf)\n");
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pages/estado.wsy"), earlierIndex);
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pages/estado001.wmf"), earlierPage);
  EXPECT_EQ(lnstm::test::namesIn(disk + "/pages"),
            (std::vector<std::string>{"estado.wsy", "estado001.wmf", "estado002.wmf"}));
}

// Page images that cannot be written to the temporary folder: the
// statement is not produced (exit 2), and the user is told why.
TEST_F(Command, PageImagesThatCannotBeWrittenEndTheStatement) {
  LNSTM_REQUIRE_ROOT();
  const std::string disk = dir->filePath("tmpdisk").toStdString();
  lnstm::test::SmallDisk small(disk, 64 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  ASSERT_TRUE(small.fillLeaving(0));
  const QString base = dir->filePath("nunca");

  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base}), {{"TMPDIR", QString::fromStdString(disk)}});

  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.startsWith("No se pudo generar el reporte: No se pudo escribir la pagina 1 del reporte en " +
                               QString::fromStdString(disk) + "/lnstm-pages-"))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith(": no queda espacio en el disco\n")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(base + ".wsy"));
  EXPECT_EQ(lnstm::test::namesIn(disk), std::vector<std::string>{"filler"});
}

// The page folder a killed run left is removed by the next run, which
// leaves none of its own.
TEST_F(Command, TheNextRunRemovesThePageFolderOfAKilledRun) {
  const QString tmp = dir->filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  const QString abandoned = tmp + "/lnstm-pages-" + QString::number(gone) + "-Ab12Cd";
  ASSERT_TRUE(QDir().mkpath(abandoned));
  QFile page(abandoned + "/page00001.wmf");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("a page of the killed run");
  page.close();

  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", dir->filePath("limpio")}), {{"TMPDIR", tmp}});

  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

}  // namespace
