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
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "payroll/data/demo.h"
#include "programs/settings/user_settings.h"
#include "tests/support/command_run.h"
#include "tests/support/cups_server.h"
#include "tests/support/file_damage.h"

namespace {

using Outcome = lnstm::test::CommandOutcome;

// Without a desktop, a run without arguments cannot open the desk.
Outcome lnstm(const QStringList& args, const QList<QPair<QString, QString>>& extraEnv = {}) {
  // Inserting a name that the base environment already has replaces its value, so what a test
  // passes in extraEnv wins.
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  for (const auto& [name, value] : extraEnv) env.insert(name, value);
  // What startCommand hands back is a temporary that lives to the end of this statement, so
  // finishCommand works on it while it still exists and only the outcome leaves the function.
  return lnstm::test::finishCommand(*lnstm::test::startCommand(args, env));
}

// One demo database and one scratch folder serve the whole suite. Each test therefore writes its
// output under names of its own, and a test that needs broken tables breaks a copy (damagedCopy),
// never db itself.
class Command : public ::testing::Test {
 protected:
  // Runs once before the first test, and the order matters: the path needs the folder, and
  // init-demo needs the path. Its outcome is kept for SetUp to judge.
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    db = dir->filePath("demo.sqlite");
    demo = lnstm({"init-demo", db});
  }
  // Deleting the QTemporaryDir removes the folder from the disk with the database and whatever the
  // tests wrote in it.
  static void TearDownTestSuite() { delete dir; }
  // Checked in each test: a failure in SetUpTestSuite would only mark the
  // tests skipped, and CTest would pass them.
  void SetUp() override { ASSERT_EQ(demo.status, 0) << demo.err.toStdString(); }
  // The extra arguments come after the fixed keys, so a case can add options or give a key such as
  // --loan a second time.
  static QStringList printArgs(const QStringList& extra) {
    return QStringList{"print", "--db", db, "--employee", "1001", "--loan", "P-2021-001", "--batch"} + extra;
  }
  // A pointer, so that the folder is made and removed by the suite's set-up and tear-down and not
  // by static initialization and destruction.
  static inline QTemporaryDir* dir = nullptr;
  static inline QString db;
  static inline Outcome demo;
};

// The command line is judged before the database is looked for: "x" is no database made here, yet
// the status expected is 64 and not the 1 of a missing file.
TEST_F(Command, BadCommandLinesExitWithUsageStatusAndOneLine) {
  // Holds the database and both keys already, so a case built on it is refused for the option it
  // adds and not for a missing one.
  const QStringList loan = {"print", "--db", "x", "--employee", "1", "--loan", "2"};
  // The overlong keys are just one character past their limits: 21 for an employee of at most 20,
  // 13 for a loan or a --mam of at most 12.
  const QList<QStringList> cases = {
      {"frobnicate"},
      {"--bogus"},
      {"print", "--db", "x"},
      loan + QStringList{"--copies", "zero"},
      loan + QStringList{"--preview", "maybe"},
      loan + QStringList{"--bogus"},
      loan + QStringList{"--bogus=1"},
      loan + QStringList{"--batch=yes"},
      loan + QStringList{"--dest", "disco"},  // would print on the default printer
      loan + QStringList{"--dest=Fax"},
      loan + QStringList{"--font", "Arial"},
      loan + QStringList{"--font=Arial,ten"},
      {"print", "--db", "x", "--employee", QString(21, '1'), "--loan", "2"},
      {"print", "--db", "x", "--employee", "1", "--loan", QString(13, '2')},
      loan + QStringList{"--mam", QString(13, 'M')},
      {"init-db"},
      {"desk", "extra"},
  };
  for (const QStringList& args : cases) {
    const Outcome r = lnstm(args);
    EXPECT_EQ(r.status, 64) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("lnstm: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("\nPruebe 'lnstm --help'.\n")) << r.err.toStdString();
    // Two line ends are the message and the hint, so the message itself must not break over lines.
    EXPECT_EQ(r.err.count('\n'), 2) << r.err.toStdString();
    // Nothing may reach standard output, which a script could take for a result.
    EXPECT_EQ(r.out, "");
  }
}

// Without a desktop there is no desk to open: the usage, and 64.
TEST_F(Command, NoArgumentsWithoutADesktopShowTheUsage) {
  const Outcome r = lnstm({});
  EXPECT_EQ(r.status, 64);
  // Here the usage itself is looked for after the message, where the bad command lines above end
  // with the one-line hint.
  EXPECT_TRUE(r.err.startsWith("lnstm: falta la orden\n")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Uso:\n  lnstm init-db DB")) << r.err.toStdString();
}

TEST_F(Command, FailuresOutsideTheStatementExitWithOne) {
  const Outcome noDb = lnstm({"print", "--db", dir->filePath("missing.sqlite"), "--employee", "1001", "--loan",
                          "P-2021-001", "--batch"});
  EXPECT_EQ(noDb.status, 1);
  EXPECT_TRUE(noDb.err.contains("no existe la base de datos")) << noDb.err.toStdString();
  // Opening a missing SQLite file normally creates it; a mistyped path must not leave an empty
  // database behind.
  EXPECT_FALSE(QFile::exists(dir->filePath("missing.sqlite")));

  // A missing loan shares status 1 with the missing database, apart from the 5 of a database that
  // fails.
  const Outcome noLoan = lnstm({"print", "--db", db, "--employee", "1001", "--loan", "NOPE", "--batch"});
  EXPECT_EQ(noLoan.status, 1);
  EXPECT_EQ(noLoan.err.count('\n'), 1) << noLoan.err.toStdString();
}

// A key longer than its field would be cut and name another record.
TEST_F(Command, AKeyLongerThanItsFieldIsABadCommandLine) {
  struct Case { QStringList keys; const char* says; };
  // The first case shows the danger: "P-2021-001  WRONG" has 17 characters, and its first 12 are
  // the real loan number and two blanks, so a silent cut would print loan P-2021-001. The last has
  // 13 characters, one too many in Windows-1252 as well.
  const QList<Case> cases = {
      {{"--employee", "1001", "--loan", "P-2021-001  WRONG"}, "--loan admite a lo sumo 12 caracteres"},
      {{"--employee", "123456789012345678901", "--loan", "P-2021-001"}, "--employee admite a lo sumo 20 caracteres"},
      {{"--employee", "1001", "--loan", "P-2021-001", "--mam", "NOMINA-CENTRAL"}, "--mam admite a lo sumo 12 caracteres"},
      {{"--employee", "1001", "--loan", "ÑÑÑÑÑÑÑÑÑÑÑÑÑ"}, "--loan admite a lo sumo 12 caracteres"},
  };
  for (const Case& c : cases) {
    const Outcome r = lnstm(QStringList{"print", "--db", db, "--batch"} + c.keys);
    EXPECT_EQ(r.status, 64) << c.keys.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith(QString("lnstm: ") + c.says)) << r.err.toStdString();
  }
  // Twelve characters of Windows-1252 fit, whatever their UTF-8 length;
  // trailing blanks are no part of a key.
  const Outcome fits = lnstm({"print", "--db", db, "--batch", "--employee", "1001", "--loan", "ÑÑÑÑÑÑÑÑÑÑÑÑ"});
  // Status 1 and not 64: the key was accepted and looked up, and only then was no loan found.
  EXPECT_EQ(fits.status, 1) << fits.err.toStdString();  // no such loan
  // The second --loan has six trailing blanks, 16 characters in all, which would be over the limit
  // of 12 if blanks counted. Status 2 comes from --cancel-device, so the run got past the check of
  // the command line.
  const Outcome blanks = lnstm(printArgs({"--cancel-device"}) + QStringList{"--loan", "P-2021-001      "});
  EXPECT_EQ(blanks.status, 2) << blanks.err.toStdString();
}

// A copy of the demo database with a statement run on it.
QString damagedCopy(const QTemporaryDir& dir, const QString& db, const QString& name, const QString& sql) {
  const QString copy = dir.filePath(name + ".sqlite");
  // QFile::copy does not overwrite, so a copy left under this name must go first.
  QFile::remove(copy);
  // An empty path tells the caller that the copy, the opening or the statement failed; the caller
  // asserts on it, as a test on an undamaged copy would prove nothing.
  if (!QFile::copy(db, copy)) return {};
  {
    // The connection object lives in a block of its own because Qt wants no QSqlDatabase or query
    // of a connection left when removeDatabase is called. The case's name doubles as the
    // connection's name, so the names must differ from each other.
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
  // The texts are searched for within standard error, so some leave out the start or the end of
  // the line. Both MAM cases drop the same table: with --mam the message names the table, without
  // it the failed SQL statement is reported. '2021-02-30' has the form of a date but is no day of
  // the calendar. The updates change every row, yet the message must name the loan being printed.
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
    // Each case has an output folder of its own, so the checks below cannot be misled by files of
    // another case.
    const QString base = dir->filePath(QString(c.name) + "-out/estado");
    const Outcome r = lnstm(QStringList{"print", "--db", copy, "--employee", "1001", "--loan", "P-2021-001",
                                        "--batch", "--dest", "MetaFile", "--out", base} + c.extra);
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    // Neither the index nor the first page may exist: the failure has to come before any export
    // starts.
    EXPECT_FALSE(QFile::exists(base + ".wsy"));
    EXPECT_FALSE(QFile::exists(base + "001.wmf"));
  }
}

TEST_F(Command, AbandonedDeviceDialogExitsWithTwo) {
  const Outcome r = lnstm(printArgs({"--cancel-device"}));
  EXPECT_EQ(r.status, 2) << r.err.toStdString();
  // Giving up the dialog is told by the status alone. The same status 2 comes with a message when
  // the page images cannot be written (PageImagesThatCannotBeWrittenEndTheStatement).
  EXPECT_EQ(r.err, "");
}

TEST_F(Command, MetaFileRunWritesNumberedPagesAndTheIndex) {
  const QString base = dir->filePath("estado");
  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base, "--company", "Compañía Ñandú S.A."}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(base + "001.wmf"));
  // The index opens with a line describing the report and then names the page files, the first of
  // them on the second line.
  QFile index(base + ".wsy");
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  EXPECT_TRUE(index.readLine().startsWith("#REPORT,AT(354,1604,7781,8875),PAPER(256,8500,11000)#DETAIL,AT(,,,240)"));
  // The page is named with the full path given in --out. The file is opened without text
  // translation, so trimmed() takes off whatever line end it has.
  EXPECT_TRUE(QString::fromLocal8Bit(index.readLine()).trimmed() == base + "001.wmf");
}

// What a person gets from the exported pages: another program (LibreOffice)
// opens the first and the last page and finds the statement in them.
TEST_F(Command, ExportedPagesOpenInLibreOfficeWithTheStatementsTexts) {
  const QString soffice = QStandardPaths::findExecutable("soffice");
  // A missing LibreOffice fails the test; a skip would let CTest pass without the pages ever being
  // opened.
  ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is not installed";
  const QString base = dir->filePath("lo");
  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base, "--company", "Compañía Ñandú S.A."}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  QStringList pages;
  // Pages are numbered from 001 without gaps, so the first number with no file ends the list.
  for (int n = 1; QFile::exists(base + QString::asprintf("%03d.wmf", n)); ++n)
    pages << base + QString::asprintf("%03d.wmf", n);
  ASSERT_FALSE(pages.isEmpty());

  QProcess convert;
  // A profile of its own keeps this run apart from a LibreOffice the user may have open, which
  // would otherwise take over the request or hold the profile locked.
  convert.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(dir->filePath("lo-profile")).toString(),
                          "--headless", "--convert-to", "pdf", "--outdir", dir->filePath("lo-pdf"),
                          pages.first(), pages.last()});
  ASSERT_TRUE(convert.waitForFinished(180000));
  // LibreOffice keeps the base name, so lo001.wmf becomes lo-pdf/lo001.pdf, and "-" sends the text
  // to standard output. If the conversion or pdftotext fails the text is empty, and the checks
  // below report it.
  const auto textOf = [&](const QString& page) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {dir->filePath("lo-pdf/" + QFileInfo(page).completeBaseName() + ".pdf"), "-"});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  };
  const QString first = textOf(pages.first());
  for (const char* expected : {"Impresion de Libranzas", "Compañía Ñandú S.A.", "Muñoz Peña", "Valor a Pagar"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << first.toStdString();
  // The totals, the closing text and the signatures are looked for on the last page only, the
  // heading and the employee's name on the first.
  const QString last = textOf(pages.last());
  for (const char* expected : {"Totales", "Señores", "crédito", "indemnización", "Codeudor"})
    EXPECT_TRUE(last.contains(QString::fromUtf8(expected))) << expected << " not in:\n" << last.toStdString();
}

// The subcommands the command's help lists ("  lnstm init-db DB ...").
QStringList subcommandsIn(const QString& help) {
  QStringList names;
  // The multiline option lets ^ match at each line of the help. A name must begin with a letter,
  // so a line such as "  lnstm --help" gives no subcommand; the order of the help is kept.
  static const QRegularExpression line(QStringLiteral("^  lnstm ([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(help); it.hasNext();) names << it.next().captured(1);
  return names;
}

// The long options named anywhere in a text, once each and without their values: "--out-dir DIR"
// gives "--out-dir". The lookbehind refuses dashes that follow a word character or another dash,
// so "a--b" and "---x" give nothing.
QSet<QString> optionsIn(const QString& text) {
  QSet<QString> options;
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
  for (auto it = option.globalMatch(text); it.hasNext();) options << it.next().captured(0);
  return options;
}

// What the help of every subcommand says, and the command's own.
struct Helps {
  QString command;
  QMap<QString, QString> subcommand;
};

// Asks only for the subcommands that the command's own help lists. It uses EXPECT because ASSERT
// needs a function returning void, so after a failure it goes on and returns what it has.
Helps helpTexts() {
  Helps h;
  const Outcome top = lnstm({"--help"});
  EXPECT_EQ(top.status, 0);
  h.command = top.out;
  for (const QString& name : subcommandsIn(top.out)) {
    const Outcome r = lnstm({name, "--help"});
    EXPECT_EQ(r.status, 0) << name.toStdString() << ": " << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    h.subcommand[name] = r.out;
  }
  return h;
}

TEST_F(Command, EveryHelpIsSpanish) {
  const Helps h = helpTexts();
  // The exact list, in order, has to be checked here: helpTexts would simply pass over a
  // subcommand missing from the help, and so would the loop below.
  EXPECT_EQ(subcommandsIn(h.command), (QStringList{"init-db", "init-demo", "print", "print-all", "desk"}));
  EXPECT_TRUE(h.command.startsWith("Uso:\n")) << h.command.toStdString();
  for (const char* spanish : {"crea el esquema de nómina vacío", "imprime el estado de un préstamo",
                              "abre el escritorio de préstamos", "Estado de salida:", "La contraseña se lee solo"})
    EXPECT_TRUE(h.command.contains(QString::fromUtf8(spanish))) << spanish;
  // Every way of asking must give the same text to the letter; the loop below holds the
  // subcommands to the same rule.
  EXPECT_EQ(lnstm({"-h"}).out, h.command);
  EXPECT_EQ(lnstm({"help"}).out, h.command);

  for (auto it = h.subcommand.begin(); it != h.subcommand.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const QString& text = it.value();
    EXPECT_TRUE(text.startsWith("Uso: lnstm " + it.key())) << text.toStdString();
    EXPECT_TRUE(text.contains("\nOpciones:\n"));
    // The spacing is part of the check, as it fixes the column where the descriptions begin.
    EXPECT_TRUE(text.contains("  -h, --help                  muestra esta ayuda\n"));
    EXPECT_EQ(lnstm({"help", it.key()}).out, text);
    EXPECT_EQ(lnstm({it.key(), "-h"}).out, text);
  }
  // h is const, so the lookup returns a copy that this reference keeps alive. Were print missing,
  // the copy would be empty and the checks below would fail.
  const QString& print = h.subcommand["print"];
  for (const char* spanish : {"--employee CÓDIGO", "--loan NÚMERO", "código del empleado", "número de copias",
                              "imprime en horizontal", "respuesta de la vista previa", "se toman de la configuración",
                              "Impresora (por omisión), Disco", "64 línea de órdenes incorrecta"})
    EXPECT_TRUE(print.contains(QString::fromUtf8(spanish))) << spanish;
  // Nothing of Qt's own English help, nor any English of the old one.
  QStringList texts = h.subcommand.values();
  // The command's own help joins those of the subcommands. The search is for substrings and heeds
  // case, hence both "Usage" and "usage" in the list.
  texts << h.command;
  for (const QString& text : texts)
    for (const char* english : {"Usage", "usage", "Options:", "Displays", "Arguments", "default", "the ", "print options"})
      EXPECT_FALSE(text.contains(QLatin1String(english))) << english << " in:\n" << text.toStdString();
}

// The README's command-line section names the same subcommands and options
// as the help does.
TEST_F(Command, ReadmeCommandLineSectionMatchesTheHelp) {
  // The path comes from the build as a string literal, so the test does not depend on the folder
  // it is run from.
  QFile readme(QStringLiteral(LNSTM_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString all = QString::fromUtf8(readme.readAll());
  const qsizetype start = all.indexOf("\n## Command line\n");
  ASSERT_GE(start, 0);
  // Searching from start + 1 steps over this section's own heading. The blank in "\n## " keeps
  // deeper headings ("###") from ending the section.
  const QString section = all.mid(start, all.indexOf("\n## ", start + 1) - start);

  const Helps h = helpTexts();
  QStringList readmeSubcommands;
  // The README indents its usage lines by four blanks, as a Markdown code block, where the help
  // uses two; hence a pattern apart from that of subcommandsIn.
  static const QRegularExpression usage(QStringLiteral("^    lnstm ([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
  for (auto it = usage.globalMatch(section); it.hasNext();) readmeSubcommands << it.next().captured(1);
  // Joined into one string, the lists are compared in order too, and a failure shows both whole.
  EXPECT_EQ(readmeSubcommands.join(' ').toStdString(), subcommandsIn(h.command).join(' ').toStdString());

  QSet<QString> helpOptions = optionsIn(h.command);
  for (const QString& text : h.subcommand) helpOptions += optionsIn(text);
  // Options mentioned in the running text of the section count as well, so prose about an option
  // the help no longer has also fails.
  const QSet<QString> readmeOptions = optionsIn(section);
  // Both directions are checked, so that a failure names the option and the side that lacks it.
  for (const QString& o : helpOptions) EXPECT_TRUE(readmeOptions.contains(o)) << o.toStdString() << " is not in the README";
  for (const QString& o : readmeOptions) EXPECT_TRUE(helpOptions.contains(o)) << o.toStdString() << " is not in the help";
}

// `lnstm print` takes what its options leave out from the remembered
// settings, written where the desk writes them; the options override them.
TEST_F(Command, PrintFallsBackOnTheRememberedSettings) {
  QTemporaryDir config;
  // This redirects the settings of the test process only. The command is a process of its own and
  // is sent to the same folder through XDG_CONFIG_HOME below.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
  app::UserSettings remembered;
  remembered.company = "Compañía Recordada S.A.";
  remembered.user = "clara";
  remembered.outputFolder = dir->filePath("r").toStdString();
  app::saveUserSettings(remembered);
  // Makes sure that the settings file of lnstm lies in the temporary folder and not among the real
  // settings of whoever runs the tests.
  ASSERT_TRUE(QSettings(QSettings::IniFormat, QSettings::UserScope, "lnstm", "lnstm").fileName().startsWith(config.path()));
  const QList<QPair<QString, QString>> env = {{"XDG_CONFIG_HOME", config.path()}};

  // No company, user or output path is given, so all three must come from the settings.
  const Outcome fromSettings = lnstm(printArgs({"--dest", "Disco", "--preview", "print"}), env);
  ASSERT_EQ(fromSettings.status, 0) << fromSettings.err.toStdString();
  const QString pdf = dir->filePath("r/1001_P-2021-001.pdf");  // the folder made, the file the loan's PDF
  const std::string text = lnstm::test::pdfText(pdf.toStdString());
  EXPECT_NE(text.find("Compañía Recordada S.A."), std::string::npos) << text;
  EXPECT_NE(text.find("clara"), std::string::npos);

  const QString given = dir->filePath("dada/e.pdf");
  const Outcome overridden = lnstm(
      printArgs({"--dest", "Disco", "--preview", "print", "--company", "Dada Ltda.", "--user", "luis", "--out", given}), env);
  ASSERT_EQ(overridden.status, 0) << overridden.err.toStdString();
  const std::string givenText = lnstm::test::pdfText(given.toStdString());
  EXPECT_NE(givenText.find("Dada Ltda."), std::string::npos) << givenText;
  // The remembered company must be gone altogether, not printed beside the given one.
  EXPECT_EQ(givenText.find("Recordada"), std::string::npos);
  EXPECT_NE(givenText.find("luis"), std::string::npos);

  // A remembered page-header record that is not there is reported, not
  // passed over; --mam overrides it.
  remembered.pageHeader = "ZZ";
  // The other fields are still set, so the runs below go on using the remembered output folder.
  app::saveUserSettings(remembered);
  const Outcome badHeader = lnstm(printArgs({"--dest", "MetaFile"}), env);
  // A record that is not there counts as a missing loan does, status 1, and not as a failure of
  // the database.
  EXPECT_EQ(badHeader.status, 1);
  EXPECT_TRUE(badHeader.err.contains("no existe el registro MAM ZZ")) << badHeader.err.toStdString();
  EXPECT_EQ(lnstm(printArgs({"--dest", "MetaFile", "--mam", payroll::demo::kDemoCompany}), env).status, 0);
  // Without --out the exported pages get a folder named after the loan and keep the common name
  // "estado" inside it, where "Disco" names the PDF itself after the loan.
  EXPECT_TRUE(QFile::exists(dir->filePath("r/1001_P-2021-001/estado001.wmf")));
  EXPECT_TRUE(QFile::exists(dir->filePath("r/1001_P-2021-001/estado.wsy")));
}

// Without --out and without a remembered folder, "Disco" writes the
// loan's own ~/lnstm/<employee>_<loan>.pdf, making the folder.
TEST_F(Command, DiscoWritesTheLoansPdfInTheHomeFolder) {
  QTemporaryDir home;
  // HOME points to an empty folder, so the run neither finds nor touches files in the real home.
  const Outcome r = lnstm(printArgs({"--dest", "Disco", "--preview", "print"}), {{"HOME", home.path()}});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(lnstm::test::pdfPageCount(home.filePath("lnstm/1001_P-2021-001.pdf").toStdString()), 2);  // the loan's two pages
  EXPECT_FALSE(QFile::exists(home.filePath("lnstm/estado.pdf")));
}

// The demo's loan of 12,000,000: its exempt value ("n9") shows its digits,
// not "#########".
TEST_F(Command, ALargeExemptValueShowsItsDigits) {
  const QString pdf = dir->filePath("vivienda.pdf");
  const Outcome r = lnstm({"print", "--db", db, "--employee", "1004", "--loan", "P-2022-002", "--batch", "--dest",
                           "Disco", "--preview", "print", "--out", pdf});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const std::string text = lnstm::test::pdfText(pdf.toStdString());
  // Nine positions hold the 8 digits of 12000000 but not the 10 characters of 12,000,000, so the
  // value is expected without its separators.
  EXPECT_NE(text.find("12000000"), std::string::npos) << text;
  EXPECT_EQ(text.find("###"), std::string::npos) << text;
}

// The statement was produced but its output failed: exit 4, the reason in
// one line on standard error, and the earlier output as it was.
TEST_F(Command, AFailedOutputExitsWithFourAndSaysWhy) {
  // A plain file standing where a folder is needed stops the command even when the tests run as
  // root, whom folder permissions would not stop.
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
  // No print server at this socket: the printer cannot be asked for.
  const QString noServer = dir->filePath("no-print-server.sock");
  // The messages are compared whole. For the exported pages the message also names the part of the
  // path that is no folder; for the PDF it does not.
  const QList<Case> cases = {
      {"no print server", {"--dest", "Impresora", "--printer", "no_existe", "--preview", "print"},
       "No se puede usar la impresora no_existe: no se pudo conectar con el servidor de impresión " + noServer +
           "; no se imprimió nada"},
      {"Disco, a folder that cannot be made", {"--dest", "Disco", "--out", plain + "/estado.pdf", "--preview", "print"},
       "No se puede escribir el archivo " + plain + "/estado.pdf: una parte de la ruta no es una carpeta"},
      {"MetaFile, a folder that cannot be made", {"--dest", "MetaFile", "--out", plain + "/estado"},
       "No se pudieron exportar las páginas en " + plain + "/estado: una parte de la ruta no es una carpeta (" +
           plain + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All the cases get the dead socket, though only the one for the printer needs it.
    const Outcome r = lnstm(printArgs(c.args), {{"CUPS_SERVER", noServer}});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_EQ(r.err, "lnstm: " + c.message + "\n");
  }
}

// A print server that refuses the job (its page quota spent by the jobs
// before) or stops: the printer that printed the statement a moment
// before, named or the default, is not called missing and the job not
// passed as printed; the message says what the server did, with exit 4 as
// for every output.
TEST_F(Command, APrintServerThatRefusesOrStopsIsToldAsSuch) {
  // Without CUPS the test fails, unless LNSTM_SKIP_CUPS in the environment allows the skip.
  if (!lnstm::test::CupsServer::available()) {
    if (std::getenv("LNSTM_SKIP_CUPS") != nullptr) GTEST_SKIP() << "no CUPS server";
    FAIL() << "no CUPS server";
  }
  // The server object changes CUPS_SERVER in this process, so the earlier value is kept and put
  // back at the end.
  const QByteArray savedServer = qgetenv("CUPS_SERVER");
  // Held by pointer so that the server can be stopped in the middle of the test.
  auto server = std::make_unique<lnstm::test::CupsServer>();  // sets CUPS_SERVER for lpadmin
  server->addQueue("oficina");
  int rc = 0;
  // Makes the queue the default one, which the case without --printer depends on.
  lnstm::test::runTool({"lpadmin", "-d", "oficina"}, &rc);
  ASSERT_EQ(rc, 0);
  // Copied now because the path is still needed, for the command and for the expected message,
  // after the server object is gone.
  const QString socket = QString::fromStdString(server->socketPath());
  struct Case {
    const char* what;
    QStringList printer;
    QString message;
  };
  const QList<Case> cases = {
      {"named printer", {"--printer", "oficina"}, "No se puede usar la impresora oficina"},
      {"default printer", {}, "No se puede usar la impresora predeterminada"},
  };
  // Both ways of naming the printer must work first; only then do the later failures show a server
  // at fault and not a missing printer.
  for (const Case& c : cases) {
    const Outcome printed =
        lnstm(printArgs(QStringList{"--dest", "Impresora", "--preview", "print"} + c.printer), {{"CUPS_SERVER", socket}});
    EXPECT_EQ(printed.status, 0) << c.what << ": " << printed.err.toStdString();
  }
  // The jobs must be finished before the quota is set, as it is their pages that use it up.
  ASSERT_TRUE(server->waitForJobs());
  EXPECT_EQ(server->allJobs().size(), 2u) << "both printed while the server ran";

  // One page is allowed in 86400 seconds, a day. The two jobs already printed have spent that, so
  // the next one is refused.
  lnstm::test::runTool({"lpadmin", "-p", "oficina", "-o", "job-page-limit=1", "-o", "job-quota-period=86400"}, &rc);
  ASSERT_EQ(rc, 0);
  const Outcome refused =
      lnstm(printArgs({"--dest", "Impresora", "--preview", "print", "--printer", "oficina"}), {{"CUPS_SERVER", socket}});
  EXPECT_EQ(refused.status, 4) << refused.err.toStdString();
  // Only the start and the end are fixed; the reason between them is the server's own.
  EXPECT_TRUE(refused.err.startsWith("lnstm: La impresora oficina no aceptó el trabajo: ")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.endsWith("; no se imprimió nada\n")) << refused.err.toStdString();
  EXPECT_EQ(refused.err.count('\n'), 1);
  EXPECT_EQ(server->allJobs().size(), 2u) << "the refused job is not held";

  server.reset();  // the server stops; its socket goes

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r =
        lnstm(printArgs(QStringList{"--dest", "Impresora", "--preview", "print"} + c.printer), {{"CUPS_SERVER", socket}});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_EQ(r.err, "lnstm: " + c.message + ": no se pudo conectar con el servidor de impresión " + socket +
                         "; no se imprimió nada\n");
  }
  // A null value means that the variable was not set, so it is removed again and not left empty.
  if (savedServer.isNull()) qunsetenv("CUPS_SERVER");
  else qputenv("CUPS_SERVER", savedServer);
}

// Real damage to the output folder, as root: a read-only file system for
// "Disco", a full disk for "MetaFile". The earlier files stay byte for
// byte.
TEST_F(Command, DamagedOutputFoldersKeepTheEarlierFiles) {
  // Mounting file systems needs root.
  LNSTM_REQUIRE_ROOT();
  const std::string disk = dir->filePath("disk").toStdString();
  lnstm::test::SmallDisk small(disk, 512 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  std::filesystem::create_directories(disk + "/pdf");
  std::filesystem::create_directories(disk + "/pages");
  // The earlier PDF and pages are made while the disk has room; they are what the failing runs
  // must leave alone.
  ASSERT_EQ(lnstm(printArgs({"--dest", "Disco", "--out", QString::fromStdString(disk + "/pdf/estado.pdf"),
                             "--preview", "print"})).status, 0);
  ASSERT_EQ(lnstm(printArgs({"--dest", "MetaFile", "--out", QString::fromStdString(disk + "/pages/estado")})).status,
            0);
  const std::string earlierPdf = lnstm::test::bytesOf(disk + "/pdf/estado.pdf");
  const std::string earlierIndex = lnstm::test::bytesOf(disk + "/pages/estado.wsy");
  const std::string earlierPage = lnstm::test::bytesOf(disk + "/pages/estado001.wmf");
  ASSERT_FALSE(earlierPdf.empty());
  ASSERT_FALSE(earlierPage.empty());
  // Declared after the disk, the view is destroyed before it, while the folder it shows still
  // exists.
  lnstm::test::ReadOnlyView view(disk + "/pdf", dir->filePath("view").toStdString());
  ASSERT_TRUE(view.mounted()) << view.error();
  // Filled last, since the files above needed the space. From here on nothing more fits on the
  // disk.
  ASSERT_TRUE(small.fillLeaving(0));

  const QString pdf = dir->filePath("view/estado.pdf");
  const Outcome readOnly = lnstm(printArgs({"--dest", "Disco", "--out", pdf, "--preview", "print"}));
  EXPECT_EQ(readOnly.status, 4);
  EXPECT_EQ(readOnly.err, "lnstm: No se puede escribir el archivo " + pdf + ": el disco es de solo lectura\n");
  // Read through the disk's own path: the view shows the same folder, so a change made through it
  // would be seen here.
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pdf/estado.pdf"), earlierPdf);

  const QString base = QString::fromStdString(disk + "/pages/estado");
  const Outcome full = lnstm(printArgs({"--dest", "MetaFile", "--out", base}));
  EXPECT_EQ(full.status, 4);
  EXPECT_EQ(full.err, "lnstm: No se pudieron exportar las páginas en " + base + ": no queda espacio en el disco (" +
                          base + "001.wmf)\n");
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pages/estado.wsy"), earlierIndex);
  EXPECT_EQ(lnstm::test::bytesOf(disk + "/pages/estado001.wmf"), earlierPage);
  // The listing shows that the failed export left no partial or temporary file and did not remove
  // the second page.
  EXPECT_EQ(lnstm::test::namesIn(disk + "/pages"),
            (std::vector<std::string>{"estado.wsy", "estado001.wmf", "estado002.wmf"}));
}

// Page images past the memory bound (here: every page) that cannot be
// written to the temporary folder: the statement is not produced (exit
// 2), and the user is told why. Within the bound the folder is not needed.
TEST_F(Command, PageImagesThatCannotBeWrittenEndTheStatement) {
  LNSTM_REQUIRE_ROOT();
  const std::string disk = dir->filePath("tmpdisk").toStdString();
  lnstm::test::SmallDisk small(disk, 64 * 1024);
  ASSERT_TRUE(small.mounted()) << small.error();
  ASSERT_TRUE(small.fillLeaving(0));
  const QString held = dir->filePath("en_memoria");
  // With the usual bound the page images stay in memory, so a full temporary folder does no harm.
  const Outcome inMemory = lnstm(printArgs({"--dest", "MetaFile", "--out", held}), {{"TMPDIR", QString::fromStdString(disk)}});
  EXPECT_EQ(inMemory.status, 0) << inMemory.err.toStdString();
  EXPECT_TRUE(QFile::exists(held + ".wsy"));
  EXPECT_EQ(lnstm::test::namesIn(disk), std::vector<std::string>{"filler"});
  const QString base = dir->filePath("nunca");

  // A bound of 0 sends the first page to the full disk already, which is why the message speaks of
  // page 1.
  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", base}),
                          {{"TMPDIR", QString::fromStdString(disk)}, {"LNSTM_PAGE_MEMORY", "0"}});

  // Status 2 and not 4: the statement itself was never finished, whereas 4 means that a finished
  // one could not be output.
  EXPECT_EQ(r.status, 2);
  // The rest of the folder's name differs from run to run, so only what comes before and after it
  // is compared.
  EXPECT_TRUE(r.err.startsWith("lnstm: No se pudo generar el reporte: No se pudo escribir la página 1 del reporte en " +
                               QString::fromStdString(disk) + "/lnstm-pages-"))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith(": no queda espacio en el disco\n")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(base + ".wsy"));
  // The page folder must be gone after the failure too, leaving just the file that fills the disk.
  EXPECT_EQ(lnstm::test::namesIn(disk), std::vector<std::string>{"filler"});
}

// The page folder a killed run left is removed by the next run, which
// leaves none of its own.
TEST_F(Command, TheNextRunRemovesThePageFolderOfAKilledRun) {
  const QString tmp = dir->filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  // A child that ends at once and is waited for yields a process number that no longer belongs to
  // a running process. Without the wait it would linger as a zombie and still seem to exist. _exit
  // keeps it from running the test program's own exit handlers.
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  // The folder's name carries the number of the process that made it, which is how an abandoned
  // folder differs from that of a run still going.
  const QString abandoned = tmp + "/lnstm-pages-" + QString::number(gone) + "-Ab12Cd";
  ASSERT_TRUE(QDir().mkpath(abandoned));
  // With a page inside, the folder can only be removed together with its contents.
  QFile page(abandoned + "/page00001.wmf");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("a page of the killed run");
  page.close();

  const Outcome r = lnstm(printArgs({"--dest", "MetaFile", "--out", dir->filePath("limpio")}), {{"TMPDIR", tmp}});

  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  // Hidden entries are listed too, so an empty list means that both the abandoned folder and the
  // run's own are gone.
  EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

}  // namespace
