// lnstm print-all as a payroll department runs it at month end: every
// statement of a payroll of a few hundred loans on eight threads, each
// byte for byte what `lnstm print --batch` writes for that loan alone;
// loans with bad data told in the manifest while the others come out
// right; a killed run that leaves a manifest and is finished by the next;
// Ctrl+C; the progress on a terminal; the command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "programs/bulk/manifest.h"
#include "payroll/data/data_library.h"
#include "tests/support/command_run.h"
#include "tests/support/generated_payroll.h"
#include "tests/support/manifest_printers.h"
#include "tests/support/test_database.h"

namespace {

namespace bulk = app::bulk;
namespace data = payroll::data;
using Rows = std::map<data::LoanKey, bulk::ManifestRow>;

constexpr const char* kFixedNow = "2026-12-22T10:30:00";
constexpr const char* kCompany = "Industrias del Caribe S.A.S.";

using Outcome = lnstm::test::CommandOutcome;

// The command with the clock fixed and no remembered settings, not yet
// waited for.
std::unique_ptr<QProcess> start(const QStringList& args, const QString& fixedNow = kFixedNow) {
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  env.insert("LNSTM_FIXED_NOW", fixedNow);
  return lnstm::test::startCommand(args, env);
}

Outcome finish(QProcess& p) { return lnstm::test::finishCommand(p, 300000); }

Outcome lnstm(const QStringList& args, const QString& fixedNow = kFixedNow) { return finish(*start(args, fixedNow)); }

std::string contents(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing " + path.toStdString() + ">";
  return f.readAll().toStdString();
}

// A folder for statements: short, since the output bases must fit the 60
// characters of the device settings.
struct OutputFolder : QTemporaryDir {
  OutputFolder() : QTemporaryDir("/tmp/pa-XXXXXX") {}
};

Rows manifestOf(const QString& folder) { return bulk::loadManifest(folder.toStdString()); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// A payroll database of the generated loans, plus what a test adds.
struct Payroll {
  QTemporaryDir dir;
  QString db;
  std::vector<data::LoanKey> loans;

  explicit Payroll(std::size_t count, const std::vector<std::string>& extraSql = {}) {
    db = dir.filePath("payroll.sqlite");
    data::open(db.toStdString());
    data::createSchema();
    loans = lnstm::test::createGeneratedPayroll(count);
    for (const std::string& sql : extraSql) lnstm::test::executeSql(sql);
    data::close();
  }
};

QStringList printAllArgs(const QString& db, const QString& folder, const QStringList& extra = {}) {
  return QStringList{"print-all", "--db", db, "--out-dir", folder, "--company", kCompany, "--user", "nomina"} + extra;
}

// `lnstm print --batch` of one loan, into `out`, as print-all makes it.
QStringList printArgs(const QString& db, const data::LoanKey& k, bool pdf, const QString& out) {
  return {"print",  "--db",  db,    "--employee", q(k.employee), "--loan", q(k.loan), "--batch", "--company", kCompany,
          "--user", "nomina", "--dest", pdf ? "Disco" : "MetaFile", "--preview", pdf ? "print" : "leave", "--out", out};
}

// Runs the commands, a few at a time; their outcomes in order.
std::vector<Outcome> runAll(const std::vector<QStringList>& commands) {
  std::vector<Outcome> outcomes(commands.size());
  std::deque<std::pair<std::size_t, std::unique_ptr<QProcess>>> running;
  for (std::size_t i = 0; i < commands.size() || !running.empty();) {
    while (i < commands.size() && running.size() < 4) {
      running.emplace_back(i, start(commands[i]));
      ++i;
    }
    outcomes[running.front().first] = finish(*running.front().second);
    running.pop_front();
  }
  return outcomes;
}

// Each produced statement against `lnstm print --batch` of its loan alone.
// For "MetaFile" the index names its pages by path, so the loan alone is
// printed into the very same place, once the run's files are moved aside.
void expectEachAsPrintedAlone(const QString& db, const QString& folder, const Rows& rows, bool pdf) {
  const QString aside = folder + ".bulk";
  ASSERT_TRUE(QDir().rename(folder, aside));
  std::vector<QStringList> commands;
  std::vector<QString> files;
  for (const auto& [key, row] : rows) {
    if (row.outcome != bulk::ManifestOutcome::Produced) continue;
    const QString file = q(row.file);
    const QString base = pdf ? folder + "/" + file : folder + "/" + file.chopped(4);  // without ".wsy"
    commands.push_back(printArgs(db, key, pdf, base));
    files.push_back(file);
  }
  const std::vector<Outcome> alone = runAll(commands);
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(alone[i].status, 0) << commands[i].join(' ').toStdString() << "\n" << alone[i].err.toStdString();
    EXPECT_TRUE(contents(aside + "/" + files[i]) == contents(folder + "/" + files[i])) << files[i].toStdString();
    if (!pdf) {  // and every page the index lists
      const QStringList pages = q(contents(folder + "/" + files[i])).split("\r\n", Qt::SkipEmptyParts).mid(1);
      for (QString page : pages) {
        page = page.trimmed();
        EXPECT_TRUE(contents(page) == contents(QString(page).replace(folder, aside))) << page.toStdString();
      }
    }
  }
}

class PrintAll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { payroll = new Payroll(300); }
  static void TearDownTestSuite() { delete payroll; }
  static inline Payroll* payroll = nullptr;
  OutputFolder out;
};

TEST_F(PrintAll, EveryStatementIsTheOnePrintWritesForThatLoanAlone) {
  const QString folder = out.filePath("estados");
  const Outcome r = lnstm(printAllArgs(payroll->db, folder, {"--jobs", "8"}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");  // no terminal: no progress bar, and no statement had anything to say
  EXPECT_TRUE(r.out.startsWith(QString("%1 préstamos: %1 producidos, 0 conservados").arg(payroll->loans.size())))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("con 8 hilos")) << r.out.toStdString();

  const Rows rows = manifestOf(folder);
  ASSERT_EQ(rows.size(), payroll->loans.size());
  for (const data::LoanKey& k : payroll->loans) {
    ASSERT_TRUE(rows.contains(k)) << k.employee << " " << k.loan;
    const bulk::ManifestRow& row = rows.at(k);
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced) << row.message;
    EXPECT_GE(row.pages.value_or(0), 1);
    EXPECT_TRUE(row.lines && row.totalToPay);
  }
  // Codes a file name cannot take, and two loans whose names would meet.
  EXPECT_EQ(rows.at({"20/7", "L-7-1"}).file, "20_7_L-7-1.pdf");
  EXPECT_EQ(rows.at({"2003", "P 1"}).file, "2003_P_1.pdf");
  EXPECT_EQ(rows.at({"2005", "P.1"}).file, "2005_P_1.pdf");
  EXPECT_EQ(rows.at({"2005", "P_1"}).file, "2005_P_1_2.pdf");
  EXPECT_EQ(rows.at({"1001", "P-2021-001"}), (bulk::ManifestRow{{"1001", "P-2021-001"}, bulk::ManifestOutcome::Produced, "",
                                                                 "1001_P-2021-001.pdf", 2, 22, 3067698}));

  expectEachAsPrintedAlone(payroll->db, folder, rows, /*pdf=*/true);
}

TEST_F(PrintAll, PageImagesOfEachLoanAreThoseOfPrintAlone) {
  const QString folder = out.filePath("paginas");
  const Outcome r = lnstm(printAllArgs(payroll->db, folder, {"--dest", "MetaFile", "--class", "ANTI", "--jobs", "8"}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const Rows rows = manifestOf(folder);
  ASSERT_GT(rows.size(), 10u);
  for (const auto& [key, row] : rows) {
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced) << row.message;
    EXPECT_TRUE(row.file.ends_with("/estado.wsy")) << row.file;
    const auto pages = static_cast<int>(QDir(folder + "/" + QFileInfo(q(row.file)).path()).entryList({"estado*.wmf"}).size());
    EXPECT_EQ(row.pages, pages) << row.file;
  }
  expectEachAsPrintedAlone(payroll->db, folder, rows, /*pdf=*/false);
}

// --dest as the statement reads it: a trailing blank is no other
// destination, and "MetaFile" is taken in any case.
TEST_F(PrintAll, TheDestinationAsWrittenChoosesTheFiles) {
  const struct {
    const char* dest;
    const char* ending;
  } cases[] = {{"Disco ", ".pdf"}, {"metafile  ", "/estado.wsy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.dest + "'");
    const QString folder = out.filePath(QString("estados-%1").arg(c.ending[1] == 'p' ? "pdf" : "wmf"));
    const Outcome r = lnstm(printAllArgs(payroll->db, folder, {"--dest", c.dest, "--employee", "1001"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const Rows rows = manifestOf(folder);
    ASSERT_FALSE(rows.empty());
    for (const auto& [key, row] : rows) {
      EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced) << row.message;
      EXPECT_TRUE(row.file.ends_with(c.ending)) << row.file;
      EXPECT_TRUE(QFileInfo::exists(folder + "/" + q(row.file))) << row.file;
    }
  }
}

// Each bad loan ends in the manifest as it ends alone, with the same
// message; the others are produced and right.
TEST(PrintAllBadData, BadLoansEndAsTheyWouldAloneAndEveryOtherStatementIsRight) {
  const Payroll bad(40, {
      "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, F_INICIO, VALOR, PLAZO) VALUES ('1001', 'SIN-CLASE', 'NOPE', '2024-01-15', 1000000, 6)",
      "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, F_INICIO, VALOR, PLAZO) VALUES ('FANTASMA', 'X-1', 'LIBR', '2024-01-15', 1000000, 6)",
      "INSERT INTO EMP (CODE, SURNAMES, NAMES, TIPO_NOM, CLASE_NOM) VALUES ('3001', 'Sin', 'Tipo', 'XXXX', '01')",
      "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, F_INICIO, VALOR, PLAZO) VALUES ('3001', 'T-1', 'LIBR', '2024-01-15', 1000000, 6)",
      "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, CLASE_PRE, VALOR, PLAZO) VALUES ('1002', 'SIN-FECHA', 'CALA', 1000000, 6)",
      "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, CONCEPTO, VALOR, ESTADO, TIPO) VALUES ('1003', 'P-2022-001', '2022-05-31', 'K100', 'abc', 'A', 'C')",
  });
  OutputFolder out;
  const QString folder = out.filePath("estados");
  const Outcome r = lnstm(printAllArgs(bad.db, folder, {"--jobs", "8"}));
  EXPECT_EQ(r.status, 5) << r.out.toStdString() << r.err.toStdString();  // a database failure beside the early ends
  EXPECT_TRUE(r.out.contains("3 terminaron antes, 2 fallaron")) << r.out.toStdString();

  const Rows rows = manifestOf(folder);
  struct Case {
    data::LoanKey key;
    bulk::ManifestOutcome outcome;
    int aloneStatus;
  };
  const Case cases[] = {
      {{"1001", "SIN-CLASE"}, bulk::ManifestOutcome::EndedEarly, 2},
      {{"FANTASMA", "X-1"}, bulk::ManifestOutcome::EndedEarly, 2},
      {{"3001", "T-1"}, bulk::ManifestOutcome::EndedEarly, 2},
      {{"1002", "SIN-FECHA"}, bulk::ManifestOutcome::Failed, 5},
      {{"1003", "P-2022-001"}, bulk::ManifestOutcome::Failed, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.employee + " " + c.key.loan);
    ASSERT_TRUE(rows.contains(c.key));
    const bulk::ManifestRow& row = rows.at(c.key);
    EXPECT_EQ(row.outcome, c.outcome);
    EXPECT_EQ(row.file, "");
    EXPECT_FALSE(row.pages || row.lines || row.totalToPay);
    OutputFolder alone;
    const Outcome single = lnstm(printArgs(bad.db, c.key, true, alone.filePath("x.pdf")));
    EXPECT_EQ(single.status, c.aloneStatus);
    EXPECT_EQ("lnstm: " + q(row.message) + "\n", single.err);  // the same message, the one line print gives
  }
  EXPECT_EQ(rows.at({"1001", "SIN-CLASE"}).message, "Clase de Prestamo no encontrado");
  EXPECT_EQ(rows.at({"FANTASMA", "X-1"}).message, "Empleado no localizado");
  EXPECT_EQ(rows.at({"3001", "T-1"}).message, "Tipo de nomina no localizado");

  std::size_t produced = 0;
  for (const auto& [key, row] : rows) produced += row.outcome == bulk::ManifestOutcome::Produced ? 1 : 0;
  EXPECT_EQ(produced, bad.loans.size() - 1);  // the loan with the bad ledger value is among them
  expectEachAsPrintedAlone(bad.db, folder, rows, /*pdf=*/true);
}

// The ledger statement refused (its table gone): the call is let go on so
// that it ends, and what it wrote is taken away, since it stands on part of
// its data only.
TEST(PrintAllBadData, ARefusedStatementFailsItsLoanAndLeavesNoFile) {
  const Payroll noLedger(0, {"DROP TABLE LIB"});
  OutputFolder out;
  const QString folder = out.filePath("estados");
  const Outcome r = lnstm(printAllArgs(noLedger.db, folder, {"--jobs", "2"}));
  EXPECT_EQ(r.status, 5) << r.err.toStdString();
  const Rows rows = manifestOf(folder);
  ASSERT_EQ(rows.size(), noLedger.loans.size());
  for (const auto& [key, row] : rows) {
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Failed);
    EXPECT_TRUE(row.message.starts_with("Error en la sentencia SQL")) << row.message;
    EXPECT_EQ(row.file, "");
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"manifest.csv"});
}

// Waits until the folder's manifest lists at least `rows` statements.
bool manifestReaches(const QString& folder, std::size_t rows) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    if (manifestOf(folder).size() >= rows) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct FileIdentity {
  ino_t inode = 0;
  std::int64_t modified = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST_F(PrintAll, AKilledRunLeavesAManifestAndTheNextRunDoesOnlyWhatIsLeft) {
  const QString folder = out.filePath("estados");
  auto killed = start(printAllArgs(payroll->db, folder, {"--jobs", "2"}));
  ASSERT_TRUE(manifestReaches(folder, 15));
  ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
  finish(*killed);

  // What the killed run's manifest lists is whole and there.
  const QString text = q(contents(folder + "/manifest.csv"));
  ASSERT_TRUE(text.endsWith("\r\n"));
  const Rows done = manifestOf(folder);
  EXPECT_EQ(static_cast<std::size_t>(text.count("\r\n")), done.size() + 1);  // every line read, and the header
  ASSERT_LT(done.size(), payroll->loans.size());
  std::map<QString, FileIdentity> before;
  for (const auto& [key, row] : done) {
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced);
    before[q(row.file)] = identityOf(folder + "/" + q(row.file));
    EXPECT_NE(before[q(row.file)], FileIdentity{}) << row.file;
  }
  for (const QString& name : QDir(folder).entryList(QDir::Files))
    if (!before.contains(name) && name != "manifest.csv") before[name] = identityOf(folder + "/" + name);

  const Outcome rerun = lnstm(printAllArgs(payroll->db, folder, {"--jobs", "4"}));
  ASSERT_EQ(rerun.status, 0) << rerun.err.toStdString();
  const std::size_t kept = before.size();
  EXPECT_TRUE(rerun.out.contains(QString("%1 producidos, %2 conservados").arg(payroll->loans.size() - kept).arg(kept)))
      << rerun.out.toStdString();
  const Rows all = manifestOf(folder);
  ASSERT_EQ(all.size(), payroll->loans.size());
  for (const auto& [key, row] : all) EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced) << row.message;
  for (const auto& [key, row] : done) EXPECT_EQ(all.at(key), row);  // told as the killed run told it
  for (const auto& [name, identity] : before)
    EXPECT_EQ(identityOf(folder + "/" + name), identity) << name.toStdString() << " was made again";
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(name.startsWith('.')) << name.toStdString() << " left behind";

  // --force makes them all again.
  const Outcome forced = lnstm(printAllArgs(payroll->db, folder, {"--force", "--jobs", "8"}));
  ASSERT_EQ(forced.status, 0) << forced.err.toStdString();
  EXPECT_TRUE(forced.out.contains(QString("%1 producidos, 0 conservados").arg(payroll->loans.size()))) << forced.out.toStdString();
  for (const auto& [name, identity] : before) EXPECT_NE(identityOf(folder + "/" + name).inode, identity.inode) << name.toStdString();
}

TEST_F(PrintAll, CtrlCLetsTheRunningStatementsEndAndStillWritesTheManifest) {
  const QString folder = out.filePath("estados");
  auto run = start(printAllArgs(payroll->db, folder, {"--jobs", "4"}));
  ASSERT_TRUE(manifestReaches(folder, 10));
  ::kill(static_cast<pid_t>(run->processId()), SIGINT);
  const Outcome r = finish(*run);
  EXPECT_EQ(r.status, 130) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("sin hacer (interrumpido)")) << r.out.toStdString();

  // Every statement begun was ended and told: the files are those listed.
  const Rows rows = manifestOf(folder);
  EXPECT_LT(rows.size(), payroll->loans.size());
  QStringList listed;
  for (const auto& [key, row] : rows) {
    EXPECT_EQ(row.outcome, bulk::ManifestOutcome::Produced) << row.message;
    listed << q(row.file);
  }
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  files.removeAll("manifest.csv");
  listed.sort();
  files.sort();
  EXPECT_EQ(files, listed);
}

// On a terminal the progress is redrawn in place; the summary comes after.
TEST_F(PrintAll, ATerminalShowsTheProgressBar) {
  const QString folder = out.filePath("estados");
  const QString command = QStringList(printAllArgs(payroll->db, folder, {"--class", "CALA", "--jobs", "2"}))
                              .replaceInStrings(QRegularExpression("^(.*)$"), "'\\1'")
                              .join(' ');
  QProcess script;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", lnstm::test::emptyConfigFolder().path());
  env.insert("LNSTM_FIXED_NOW", kFixedNow);
  script.setProcessEnvironment(env);
  script.start("script", {"-qec", QStringLiteral(LNSTM_BINARY_DIR "/bin/lnstm ") + command, "/dev/null"});
  const Outcome r = finish(script);
  ASSERT_EQ(r.status, 0) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("\r\x1b[K[")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("estados/s")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QRegularExpression("\\r\\x1b\\[K\\d+ préstamos: \\d+ producidos"))) << r.out.toStdString();
}

TEST(PrintAllCommandLine, BadCommandLinesExitWithUsageStatusAndOneLine) {
  const QStringList base = {"print-all", "--db", "x", "--out-dir", "d"};
  const QList<QStringList> cases = {
      {"print-all", "--db", "x"},
      {"print-all", "--out-dir", "d"},
      base + QStringList{"--dest", "Impresora"},  // one statement per file only
      base + QStringList{"--dest", "disco"},
      base + QStringList{"--jobs", "0"},
      base + QStringList{"--jobs", "muchos"},
      base + QStringList{"--jobs", "257"},
      base + QStringList{"--class", "LIBRE"},
      base + QStringList{"--payroll-type", "QUINCENA"},
      base + QStringList{"--employee", QString(21, '1')},
      base + QStringList{"--force=yes"},
      base + QStringList{"extra"},
  };
  for (const QStringList& args : cases) {
    const Outcome r = lnstm(args);
    EXPECT_EQ(r.status, 64) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.startsWith("lnstm: ")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 2) << r.err.toStdString();
  }
  const Outcome help = lnstm({"print-all", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.startsWith("Uso: lnstm print-all --db DB --out-dir CARPETA")) << help.out.toStdString();
  EXPECT_TRUE(lnstm({"--help"}).out.contains("lnstm print-all"));
}

TEST(PrintAllCommandLine, AFixedClockThatIsNoMomentIsRefused) {
  const Outcome r = lnstm({"print-all", "--db", "x", "--out-dir", "d"}, "2026-13-01T10:30:00");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lnstm: LNSTM_FIXED_NOW no es una fecha y hora válida: '2026-13-01T10:30:00' (se espera "
                   "AAAA-MM-DDTHH:MM:SS)\n");
}

TEST(PrintAllCommandLine, AMissingDatabaseIsNotMadeEmpty) {
  OutputFolder out;
  const Outcome r = lnstm({"print-all", "--db", out.filePath("nada.sqlite"), "--out-dir", out.filePath("d")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("no existe la base de datos")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(out.filePath("nada.sqlite")));
}

}  // namespace
