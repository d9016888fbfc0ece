// The lnstm command as scripts use it: its exit statuses, its one-line
// errors, and a batch run that writes the exported pages.
#include <gtest/gtest.h>

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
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

// A key longer than its field would be cut and name another record.
TEST_F(Command, AKeyLongerThanItsFieldIsABadCommandLine) {
  struct Case { QStringList keys; const char* says; };
  const QList<Case> cases = {
      {{"--employee", "1001", "--loan", "P-2021-001  WRONG"}, "--loan takes at most 12 characters"},
      {{"--employee", "123456789012345678901", "--loan", "P-2021-001"}, "--employee takes at most 20 characters"},
      {{"--employee", "1001", "--loan", "P-2021-001", "--mam", "NOMINA-CENTRAL"}, "--mam takes at most 12 characters"},
      {{"--employee", "1001", "--loan", "ÑÑÑÑÑÑÑÑÑÑÑÑÑ"}, "--loan takes at most 12 characters"},
  };
  for (const Case& c : cases) {
    const Outcome r = lnstm(QStringList{"print", "--db", db, "--batch"} + c.keys);
    EXPECT_EQ(r.status, 64) << c.keys.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith(QString("lnstm: ") + c.says)) << r.err.toStdString();
  }
  // Twelve characters of Windows-1252 fit, whatever their UTF-8 length;
  // trailing blanks are no part of a key.
  const Outcome fits = lnstm({"print", "--db", db, "--batch", "--employee", "1001", "--loan", "ÑÑÑÑÑÑÑÑÑÑÑÑ"});
  EXPECT_EQ(fits.status, 1) << fits.err.toStdString();  // no such loan
  const Outcome blanks = lnstm(printArgs({"--cancel-device"}) + QStringList{"--loan", "P-2021-001      "});
  EXPECT_EQ(blanks.status, 2) << blanks.err.toStdString();
}

// A copy of the demo database with a statement run on it.
QString damagedCopy(const QTemporaryDir& dir, const QString& db, const QString& name, const QString& sql) {
  const QString copy = dir.filePath(name + ".sqlite");
  QFile::remove(copy);
  if (!QFile::copy(db, copy)) return {};
  {
    QSqlDatabase conn = QSqlDatabase::addDatabase("QSQLITE", name);
    conn.setDatabaseName(copy);
    if (!conn.open() || !QSqlQuery(conn).exec(sql)) return {};
  }
  QSqlDatabase::removeDatabase(name);
  return copy;
}

// A failure of the database, on the way to the module or in it, is told
// from a missing loan: exit status 5, the reason on one line, no output.
TEST_F(Command, DatabaseFailuresAndRefusedValuesExitWithFive) {
  struct Case { const char* name; const char* sql; QStringList extra; const char* says; };
  const QList<Case> cases = {
      {"msp_column", "ALTER TABLE MSP DROP COLUMN F_INICIO", {},
       "lnstm: La tabla MSP de la base de datos no tiene la columna F_INICIO\n"},
      {"msp_value", "UPDATE MSP SET VALOR = 'abc'", {},
       "lnstm: Valor no valido en MSP.VALOR (empleado 1001, prestamo P-2021-001): 'abc' no es un numero\n"},
      {"mam_table", "DROP TABLE MAM", {}, "lnstm: Error en la sentencia SQL no such table: MAM\n"},
      {"mam_named", "DROP TABLE MAM", {"--mam", "01"}, "lnstm: Error de acceso a la base de datos en la tabla MAM: "},
      {"pcd_table", "DROP TABLE PCD", {}, "Error de acceso a la base de datos en la tabla PCD: no such table: PCD\n"},
      {"lib_date", "UPDATE LIB SET FECHA = '2021-02-30'", {}, "Valor no valido en LIB.FECHA (empleado 1001, prestamo P-2021-001): '2021-02-30' no es una fecha valida\n"},
      {"no_start", "UPDATE MSP SET F_INICIO = NULL", {},
       "El prestamo P-2021-001 del empleado 1001 no tiene fecha de inicio de las cuotas (MSP.F_INICIO)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString copy = damagedCopy(*dir, db, c.name, c.sql);
    ASSERT_FALSE(copy.isEmpty());
    const QString base = dir->filePath(QString(c.name) + "-out/estado");
    const Outcome r = lnstm(QStringList{"print", "--db", copy, "--employee", "1001", "--loan", "P-2021-001",
                                        "--batch", "--dest", "MetaFile", "--out", base} + c.extra);
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(base + ".wsy"));
    EXPECT_FALSE(QFile::exists(base + "001.wmf"));
  }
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
