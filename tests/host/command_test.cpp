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

namespace {

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

Outcome lnstm(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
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
    demo = lnstm({"init-demo", db});
  }
  static void TearDownTestSuite() { delete dir; }
  // Checked in each test: a failure in SetUpTestSuite would only mark the
  // tests skipped, and CTest would pass them.
  void SetUp() override { ASSERT_EQ(demo.status, 0) << demo.err.toStdString(); }
  static QStringList printArgs(const QStringList& extra) {
    return QStringList{"print", "--db", db, "--employee", "1001", "--loan", "P-2021-001", "--batch"} + extra;
  }
  static inline QTemporaryDir* dir = nullptr;
  static inline QString db;
  static inline Outcome demo;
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

}  // namespace
