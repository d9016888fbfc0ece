// Faults injected for real under the lnstm command, and what the user sees
// afterwards: a damaged database (dropped tables and columns, revoked
// privileges, values a column cannot hold), a PostgreSQL server stopped
// while the statement runs, failing output (a full or read-only file
// system, a folder that cannot be made, an unknown printer, a symbolic
// link at the output name) and runs killed while they write. Each case
// checks the exit status, the one-line message on standard error and the
// files left: the earlier good output byte for byte, no temporary file.
//
// The cases that mount file systems need root (CI runs as root) and are
// skipped otherwise; the PostgreSQL cases start private clusters and are
// skipped with LNSTM_SKIP_POSTGRES=1.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "payroll/data/connection.h"
#include "payroll/data/data_library.h"
#include "tests/faults/child_run.h"
#include "tests/faults/output_files.h"
#include "tests/support/cups_server.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_database.h"

namespace {

using namespace lnstm::faults;
using lnstm::test::PostgresServer;
using payroll::data::Engine;

// Mounts made by this program vanish with it, even when a test dies
// before it unmounts: as root it runs in a mount namespace of its own,
// entered before any thread starts.
[[maybe_unused]] const bool privateMounts = [] {
  if (geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// The demo loan and its statement's amount to pay, which needs its
// ledger and its payroll deductions.
const std::string kEmployee = "1001";
const std::string kLoan = "P-2021-001";
const std::string kAmountToPay = "3,067,698";
// A loan of the same employee with a long schedule (about 150 pages).
const std::string kLongLoan = "P-LARGA";
const std::string kCompany = "Compañía de Prueba S.A.";

// The long loan: the demo loan's terms on a larger amount at a low rate,
// and 7,000 ledger movements, one a day. The same SQL on both engines.
std::vector<std::string> longLoanSql() {
  std::vector<std::string> sql{
      "INSERT INTO MSP (EMPLEADO, N_PRESTAMO, DESCRIPCION, F_PRESTAMO, F_APROBADO, CLASE_PRE, F_INICIO, VALOR,"
      " DEBT_TOTAL, PAID_TOTAL, PLAZO, AMORTIZACION, INT_MODE, I, NONEXEMPT, INT_DAYS, INSTALLMENT, FACTOR,"
      " DAY_BASIS, FORMAPAGO) SELECT EMPLEADO, '" + kLongLoan + "', 'Libranza de plazo largo', F_PRESTAMO,"
      " F_APROBADO, CLASE_PRE, F_INICIO, 30000000, 30000000, 0, 1000, AMORTIZACION, INT_MODE, 1.0, NONEXEMPT,"
      " INT_DAYS, 42500, FACTOR, DAY_BASIS, FORMAPAGO FROM MSP WHERE EMPLEADO = '" + kEmployee +
      "' AND N_PRESTAMO = '" + kLoan + "'"};
  const int days = 7000, perStatement = 500;
  const auto first = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};
  for (int from = 0; from < days; from += perStatement) {
    std::string insert =
        "INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, CONCEPTO, VALOR, VALOR_ALT, VAL_POR, ESTADO, TIPO, VALOR_P)"
        " VALUES ";
    for (int d = from; d < std::min(days, from + perStatement); ++d) {
      const std::chrono::year_month_day day{first + std::chrono::days{d}};
      char iso[16];
      std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(day.year()),
                    static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
      insert += std::string(d == from ? "" : ",") + "('" + kEmployee + "', '" + kLongLoan + "', '" + iso +
                "', 'K100', 1000.0, 0.0, '', 'A', 'C', 0.0)";
    }
    sql.push_back(insert);
  }
  return sql;
}

using lnstm::test::executeOn;

std::string quoteForRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// A pattern that finds `word` as a whole word, in any case.
std::string word(const std::string& w) { return "\\b" + quoteForRegex(w) + "\\b"; }

// One line of text on standard error holding every pattern (in any case).
::testing::AssertionResult saysOneLine(const Outcome& r, const std::vector<std::string>& patterns) {
  const std::string& e = r.err;
  if (e.empty() || e.back() != '\n' || std::count(e.begin(), e.end(), '\n') != 1 ||
      e.find_first_not_of(" \t\n") == std::string::npos)
    return ::testing::AssertionFailure() << "not one line of message on stderr: " << r.describe();
  for (const std::string& p : patterns)
    if (!std::regex_search(e, std::regex(p, std::regex::icase)))
      return ::testing::AssertionFailure() << "the message does not name /" << p << "/: " << r.describe();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult endedWith(const Outcome& r, const std::set<int>& statuses) {
  if (r.exited && statuses.contains(r.status)) return ::testing::AssertionSuccess();
  std::string expected;
  for (int s : statuses) expected += (expected.empty() ? "" : " or ") + std::to_string(s);
  return ::testing::AssertionFailure() << "expected exit " << expected << ", got " << r.describe();
}

std::vector<std::string> printArgs(const std::string& db, const std::string& loan, const std::string& dest,
                                   const fs::path& out, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"print", "--db", db, "--employee", kEmployee, "--loan", loan, "--batch",
                                "--company", kCompany, "--user", "prueba", "--dest", dest, "--out", out.string()};
  if (dest == "Disco") extra.insert(extra.begin(), {"--preview", "print"});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The statement keeps output paths of at most 60 characters, so the
// scratch folders have short names.
QString shortScratchTemplate() {
  const QString temp = QDir::tempPath();
  return (temp.size() > 20 ? QStringLiteral("/tmp") : temp) + QStringLiteral("/lnf-XXXXXX");
}

// What the test program shares between its cases: a scratch folder and a
// SQLite demo database with the long loan, to copy for each case.
class Program {
 public:
  static Program& get() {
    static Program program;
    return program;
  }
  fs::path scratch() const { return fs::path(folder_.path().toStdString()); }
  const fs::path& demoDatabase() {
    std::call_once(demoMade_, [this] {
      demo_ = scratch() / "demo.sqlite";
      makeDemo(demo_.string());
    });
    return demo_;
  }
  // Fills a new database with the demo data and the long loan.
  void makeDemo(const std::string& target) {
    ChildRun child(freshFolder("init"));
    const Outcome r = child.run({"init-demo", target});
    if (!r.exited || r.status != 0) throw std::runtime_error("lnstm init-demo failed: " + r.describe());
    executeOn(target, longLoanSql());
  }
  fs::path freshFolder(const std::string& name) {
    const fs::path f = scratch() / (name + std::to_string(++folders_));
    fs::create_directories(f);
    return f;
  }

 private:
  QTemporaryDir folder_{shortScratchTemplate()};
  std::once_flag demoMade_;
  fs::path demo_;
  int folders_ = 0;
};

// The statement of a loan as it comes out of a good run: the texts of the
// exported pages and the page count of the PDF.
struct Reference {
  ExportTexts pages;
  int pdfPages = -1;
};

const Reference& reference(const std::string& loan) {
  static std::map<std::string, Reference> made;
  if (const auto found = made.find(loan); found != made.end()) return found->second;
  Program& program = Program::get();
  const fs::path folder = program.freshFolder("ref");
  ChildRun child(folder);
  const std::string db = program.demoDatabase().string();
  Reference ref;
  const Outcome m = child.run(printArgs(db, loan, "MetaFile", folder / "m" / "estado"));
  if (!m.exited || m.status != 0) throw std::runtime_error("good MetaFile run failed: " + m.describe());
  if (!readExport(folder / "m" / "estado.wsy", ref.pages)) throw std::runtime_error("good export unreadable");
  fs::create_directories(folder / "d");
  const Outcome d = child.run(printArgs(db, loan, "Disco", folder / "d" / "estado.pdf"));
  if (!d.exited || d.status != 0) throw std::runtime_error("good Disco run failed: " + d.describe());
  ref.pdfPages = lnstm::test::pdfPageCount(folder / "d" / "estado.pdf");
  return made[loan] = ref;
}

// A test's own scratch folder and child environment.
class FaultTest : public ::testing::Test {
 protected:
  fs::path scratch() const { return fs::path(scratch_.path().toStdString()); }
  Outcome lnstm(const std::vector<std::string>& args, const Moment& moment = {}) { return child_.run(args, moment); }
  // A private copy of the demo database (with the long loan).
  std::string sqliteCopy(const std::string& name = "payroll.sqlite") const {
    const fs::path copy = scratch() / name;
    fs::copy_file(Program::get().demoDatabase(), copy, fs::copy_options::overwrite_existing);
    return copy.string();
  }

  QTemporaryDir scratch_{shortScratchTemplate()};
  ChildRun child_{fs::path(scratch_.path().toStdString())};
};

// ---------------------------------------------------------------------------
// A damaged database: the statement ends before anything is printed or
// written, with the reason; the earlier output stays as it was.

struct DataCase {
  std::string name;
  Engine engine = Engine::SQLite;
  std::vector<std::string> damage;    // SQL run on the demo database
  std::set<int> statuses;             // the exit statuses that are right
  std::vector<std::string> mentions;  // patterns the message must hold
  std::string revokeSelectOn;         // PostgreSQL: print as a role that may not read this table
  // Exit 0 is right when the statement is the one of the demo damaged
  // thus instead (a value too small or too large to matter).
  std::vector<std::string> sameAs;
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.name; }

const std::string kLoanRow = " WHERE EMPLEADO = '1001' AND N_PRESTAMO = 'P-2021-001'";
const std::string kLedgerRow = kLoanRow + " AND FECHA = '2021-02-28' AND TIPO = 'C'";
const std::string kInsuranceRow = kLoanRow + " AND FECHA = '2021-02-15' AND TIPO = 'S'";
const std::string kDeductionRow = kLoanRow + " AND ANO = '2021' AND MES = '04' AND PERIODO = '01'";
const std::string kCalendarRow =
    " WHERE TIPO_NOM = 'QUIN' AND CLASE_NOM = '01' AND Ano = '2021' AND MES = '04' AND PERIODO = '01'";
const std::string kPayrollTypeRow = " WHERE CODE = 'QUIN'";

// A case of damage and the outcome that is right for it.
DataCase damaged(std::string name, std::vector<std::string> damage, std::set<int> statuses,
                 std::vector<std::string> mentions) {
  DataCase c;
  c.name = std::move(name);
  c.damage = std::move(damage);
  c.statuses = std::move(statuses);
  c.mentions = std::move(mentions);
  return c;
}

DataCase revoked(std::string name, std::string table) {
  DataCase c = damaged(std::move(name), {}, {5}, {word(table)});
  c.revokeSelectOn = std::move(table);
  return c;
}

// Never a crash; the statement of the value as the whole units it stands
// for (that of the demo damaged by `same`), or a clear refusal.
DataCase harmless(std::string name, std::string damage, std::string column, std::string same) {
  DataCase c = damaged(std::move(name), {std::move(damage)}, {0, 5}, {word(column)});
  c.sameAs = {std::move(same)};
  return c;
}

std::vector<DataCase> dataCases() {
  const std::set<int> dataFailure{5};
  // A table read by SQL statement: its refusal stops the statement at the
  // SQL stop (exit 3, the batch answer "end") or ends it as a failure.
  const std::set<int> refusedOrFailure{3, 5};
  std::vector<DataCase> cases;
  const auto on = [&](Engine engine, DataCase c) {
    c.engine = engine;
    c.name = (engine == Engine::SQLite ? "SQLite_" : "PostgreSQL_") + c.name;
    cases.push_back(std::move(c));
  };
  const auto sqliteOnly = [&](DataCase c) { on(Engine::SQLite, std::move(c)); };
  const auto postgresOnly = [&](DataCase c) { on(Engine::PostgreSQL, std::move(c)); };
  const auto both = [&](const DataCase& c) {
    on(Engine::SQLite, c);
    on(Engine::PostgreSQL, c);
  };

  // Dropped tables and columns.
  both(damaged("DroppedPCD", {"DROP TABLE PCD"}, dataFailure, {word("PCD")}));
  both(damaged("DroppedCPT", {"DROP TABLE CPT"}, dataFailure, {word("CPT")}));
  both(damaged("DroppedCPR", {"DROP TABLE CPR"}, refusedOrFailure, {word("CPR")}));
  both(damaged("DroppedLIB", {"DROP TABLE LIB"}, refusedOrFailure, {word("LIB")}));
  both(damaged("DroppedColumnPCD_INTEREST", {"ALTER TABLE PCD DROP COLUMN INTEREST"}, dataFailure,
               {word("INTEREST")}));
  both(damaged("DroppedColumnMSP_F_INICIO", {"ALTER TABLE MSP DROP COLUMN F_INICIO"}, dataFailure,
               {word("F_INICIO")}));
  both(damaged("DroppedColumnLIB_VALOR", {"ALTER TABLE LIB DROP COLUMN VALOR"}, refusedOrFailure,
               {word("VALOR")}));

  // Privileges: a role that may read every table but one.
  postgresOnly(revoked("RevokedSelectOnPCD", "PCD"));
  postgresOnly(revoked("RevokedSelectOnCPT", "CPT"));

  // Values a REAL column cannot hold, in each table the statement reads
  // amounts from. PostgreSQL's DOUBLE PRECISION holds NaN and infinity,
  // not text or an overflowing literal.
  struct Column {
    std::string table, column, row;
  };
  const Column reals[] = {{"MSP", "VALOR", kLoanRow},
                          {"LIB", "VALOR", kLedgerRow},
                          {"PCD", "INTEREST", kDeductionRow},
                          {"TNM", "INS_DIVISOR", kPayrollTypeRow}};
  for (const Column& c : reals) {
    const std::string id = c.table + "_" + c.column;
    const auto update = [&](const std::string& value) {
      return std::vector<std::string>{"UPDATE " + c.table + " SET " + c.column + " = " + value + c.row};
    };
    const std::vector<std::string> named{word(c.table), word(c.column)};
    std::vector<std::string> withValue = named;
    withValue.push_back(word("abc"));
    sqliteOnly(damaged("Text_" + id, update("'abc'"), dataFailure, withValue));
    sqliteOnly(damaged("Overflow_" + id, update("'1e400'"), dataFailure, named));
    both(damaged("NaN_" + id, update("'NaN'"), dataFailure, named));
    both(damaged("Infinity_" + id, update("'inf'"), dataFailure, named));
  }

  // Whole numbers that are not numbers or do not fit.
  sqliteOnly(damaged("Text_MSP_AMORTIZACION", {"UPDATE MSP SET AMORTIZACION = 'abc'" + kLoanRow}, dataFailure,
                     {word("MSP"), word("AMORTIZACION"), word("abc")}));
  sqliteOnly(damaged("OutOfRange_MSP_INT_DAYS", {"UPDATE MSP SET INT_DAYS = 99999999999" + kLoanRow}, dataFailure,
                     {word("MSP"), word("INT_DAYS")}));

  // Dates that are no dates. A DATE column of PostgreSQL holds only real
  // dates; a missing first installment date exists on both.
  const std::pair<const char*, const char*> badDates[] = {
      {"Feb30", "2021-02-30"}, {"Zero", "0000-00-00"}, {"Text", "pronto"}};
  for (const auto& [id, value] : badDates)
    sqliteOnly(damaged(std::string("BadDate_MSP_F_INICIO_") + id,
                       {"UPDATE MSP SET F_INICIO = '" + std::string(value) + "'" + kLoanRow}, dataFailure,
                       {word("MSP"), word("F_INICIO"), word(value)}));
  sqliteOnly(damaged("BadDate_MSP_F_PRESTAMO", {"UPDATE MSP SET F_PRESTAMO = '2021-13-01'" + kLoanRow},
                     dataFailure, {word("MSP"), word("F_PRESTAMO"), word("2021-13-01")}));
  both(damaged("NoFirstInstallmentDate", {"UPDATE MSP SET F_INICIO = NULL" + kLoanRow}, dataFailure,
               {word("F_INICIO") + "|" + word(kLoan)}));
  sqliteOnly(damaged("BadDate_LIB_FECHA", {"UPDATE LIB SET FECHA = '2021-02-30'" + kLedgerRow}, dataFailure,
                     {word("LIB"), word("FECHA"), word("2021-02-30")}));
  sqliteOnly(damaged("BadDate_CPR_F_INICIAL", {"UPDATE CPR SET F_INICIAL = '2021-04-31'" + kCalendarRow},
                     dataFailure, {word("CPR"), word("F_INICIAL"), word("2021-04-31")}));
  sqliteOnly(damaged("BadDate_CPR_F_FINAL", {"UPDATE CPR SET F_FINAL = 'quincena'" + kCalendarRow}, dataFailure,
                     {word("CPR"), word("F_FINAL"), word("quincena")}));

  // Tiny and huge amounts.
  both(harmless("Tiny_MSP_FACTOR", "UPDATE MSP SET FACTOR = 1e-140" + kLoanRow, "FACTOR",
                "UPDATE MSP SET FACTOR = 0" + kLoanRow));
  both(harmless("Subnormal_MSP_FACTOR", "UPDATE MSP SET FACTOR = 4.9e-324" + kLoanRow, "FACTOR",
                "UPDATE MSP SET FACTOR = 0" + kLoanRow));
  both(harmless("Tiny_LIB_VALOR", "UPDATE LIB SET VALOR = 1e-140" + kInsuranceRow, "VALOR",
                "UPDATE LIB SET VALOR = 0" + kInsuranceRow));
  both(harmless("Huge_TNM_INS_DIVISOR", "UPDATE TNM SET INS_DIVISOR = 1e300" + kPayrollTypeRow, "INS_DIVISOR",
                "UPDATE TNM SET INS_DIVISOR = 0" + kPayrollTypeRow));
  return cases;
}

// A demo database of one case, on its engine.
class CaseDatabase {
 public:
  CaseDatabase(Engine engine, const std::string& sqliteFile) : engine_(engine) {
    if (engine == Engine::SQLite) {
      target_ = sqliteFile;
      return;
    }
    static int count = 0;
    name_ = "faults_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    target_ = lnstm::test::sharedPostgresServer().createDatabase(name_);
    Program::get().makeDemo(target_);
  }
  const std::string& target() const { return target_; }
  const std::string& name() const { return name_; }
  void execute(const std::vector<std::string>& sql) const { executeOn(target_, sql); }
  // The address as another role of the server.
  std::string as(const std::string& role) const {
    std::string url = target_;
    const std::string superuser = "postgresql://postgres@";
    url.replace(0, superuser.size(), "postgresql://" + role + "@");
    return url;
  }
  // A role that may read every table but `table`.
  std::string roleWithoutSelectOn(const std::string& table) const {
    const std::string role = "clerk_" + name_;
    execute({"CREATE ROLE " + role + " LOGIN", "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role,
             "REVOKE SELECT ON " + table + " FROM " + role});
    return as(role);
  }

 private:
  Engine engine_;
  std::string target_;
  std::string name_;
};

class DatabaseDamage : public FaultTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DatabaseDamage, EndsTheStatementWithItsReasonAndLeavesTheEarlierOutput) {
  const DataCase& c = GetParam();
  if (c.engine == Engine::PostgreSQL && lnstm::test::postgresSkipped())
    GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  std::unique_ptr<CaseDatabase> db;
  try {
    db = std::make_unique<CaseDatabase>(c.engine, sqliteCopy());
  } catch (const std::exception& e) {
    FAIL() << "cannot make the demo database: " << e.what();
  }

  const fs::path out = scratch() / "salida";
  const fs::path base = out / "estado";
  const Outcome earlier = lnstm(printArgs(db->target(), kLoan, "MetaFile", base));
  ASSERT_TRUE(endedWith(earlier, {0})) << "the undamaged demo";
  const FolderState before = folderState(out);

  std::string printDb = db->target();
  try {
    db->execute(c.damage);
    if (!c.revokeSelectOn.empty()) printDb = db->roleWithoutSelectOn(c.revokeSelectOn);
  } catch (const std::exception& e) {
    FAIL() << "cannot damage the database: " << e.what();
  }

  const Outcome r = lnstm(printArgs(printDb, kLoan, "MetaFile", base));
  ASSERT_TRUE(r.exited) << "crashed: " << r.describe();
  EXPECT_TRUE(endedWith(r, c.statuses));
  if (r.status != 0 || !c.statuses.contains(0)) {
    if (r.status != 0) {
      EXPECT_TRUE(saysOneLine(r, c.mentions));
    }
    EXPECT_TRUE(unchanged(before, folderState(out))) << "the earlier output";
    return;
  }

  // Produced: it must be the statement of the value as it counts.
  EXPECT_EQ(r.err, "") << r.describe();
  ExportTexts produced, expected;
  ASSERT_TRUE(readExport(base.string() + ".wsy", produced));
  CaseDatabase same(c.engine, sqliteCopy("same.sqlite"));
  same.execute(c.sameAs);
  const fs::path sameBase = scratch() / "igual" / "estado";
  ASSERT_TRUE(endedWith(lnstm(printArgs(same.target(), kLoan, "MetaFile", sameBase)), {0}));
  ASSERT_TRUE(readExport(sameBase.string() + ".wsy", expected));
  EXPECT_TRUE(sameTexts(produced, expected)) << "the statement differs from the one of: " << c.sameAs.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseDamage, ::testing::ValuesIn(dataCases()),
                         [](const ::testing::TestParamInfo<DataCase>& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------
// Failing output: exit 4 with the reason and the earlier output untouched,
// or, where the failure can be avoided, the whole output.

enum class Place {
  FullTmpfs,           // a 64 KiB tmpfs with the earlier output, filled to the last byte
  TmpfsFillsUp,        // a 64 KiB tmpfs with the earlier output, too small for the new one
  ReadOnly,            // a read-only folder with the earlier output
  MissingFolder,       // a folder that is not there (and can be made)
  FolderCannotBeMade,  // a folder that cannot be made: a file stands in its path
  LinkAtName,          // a symbolic link at each output name
};

struct OutputCase {
  std::string name;
  std::string dest;  // "Disco" or "MetaFile"
  Place place;
  std::string loan;
  std::set<int> statuses;
  std::string reason;  // what the message says went wrong; empty: nothing
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

std::vector<OutputCase> outputCases() {
  std::vector<OutputCase> cases;
  for (const char* dest : {"Disco", "MetaFile"}) {
    const std::string d = dest;
    cases.push_back({d + "_FullTmpfs", d, Place::FullTmpfs, kLoan, {4}, "no queda espacio en el disco"});
    cases.push_back({d + "_TmpfsFillsUp", d, Place::TmpfsFillsUp, kLongLoan, {4}, "no queda espacio en el disco"});
    cases.push_back({d + "_ReadOnlyFolder", d, Place::ReadOnly, kLoan, {4}, "el disco es de solo lectura"});
    cases.push_back({d + "_FolderCannotBeMade", d, Place::FolderCannotBeMade, kLoan, {4},
                     "una parte de la ruta no es una carpeta"});
    cases.push_back({d + "_LinkAtOutputName", d, Place::LinkAtName, kLoan, {0}, ""});
    cases.push_back({d + "_MissingFolder", d, Place::MissingFolder, kLoan, {0}, ""});
  }
  return cases;
}

bool needsMounts(Place p) { return p == Place::FullTmpfs || p == Place::TmpfsFillsUp || p == Place::ReadOnly; }

class OutputFault : public FaultTest, public ::testing::WithParamInterface<OutputCase> {
 protected:
  fs::path target(const fs::path& folder) const {
    return GetParam().dest == "Disco" ? folder / "estado.pdf" : folder / "estado";
  }
  // The names a good run writes at the target.
  std::vector<fs::path> finalNames(const fs::path& folder, int pages) const {
    if (GetParam().dest == "Disco") return {folder / "estado.pdf"};
    std::vector<fs::path> names{folder / "estado.wsy"};
    for (int p = 1; p <= pages; ++p) {
      char page[32];
      std::snprintf(page, sizeof page, "estado%03d.wmf", p);
      names.push_back(folder / page);
    }
    return names;
  }
  // The output at the target is the whole statement of the loan.
  ::testing::AssertionResult wholeOutput(const fs::path& folder, const std::string& loan) const {
    const Reference& ref = reference(loan);
    if (GetParam().dest == "Disco") {
      const int pages = lnstm::test::pdfPageCount(folder / "estado.pdf");
      if (pages != ref.pdfPages)
        return ::testing::AssertionFailure() << "the PDF has " << pages << " pages, not " << ref.pdfPages;
      return ::testing::AssertionSuccess();
    }
    ExportTexts texts;
    if (auto read = readExport(folder / "estado.wsy", texts); !read) return read;
    if (auto same = sameTexts(texts, ref.pages); !same) return same << " (not the loan's statement)";
    return ::testing::AssertionSuccess();
  }

  std::optional<Tmpfs> mount_;
};

TEST_P(OutputFault, FailsWithItsReasonOrWritesTheWholeOutput) {
  const OutputCase& c = GetParam();
  if (needsMounts(c.place)) {
    if (const std::string why = whyNoMounts(); !why.empty()) GTEST_SKIP() << why;
  }
  const std::string db = sqliteCopy();
  fs::path folder = scratch() / "salida";
  const fs::path victims = scratch() / "otros";
  fs::create_directories(victims);

  try {
    if (needsMounts(c.place)) mount_.emplace(folder, c.place == Place::ReadOnly ? "4m" : "64k");
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  if (needsMounts(c.place)) {
    const Outcome earlier = lnstm(printArgs(db, kLoan, c.dest, target(folder)));
    ASSERT_TRUE(endedWith(earlier, {0})) << "the earlier output on the tmpfs";
    ASSERT_TRUE(wholeOutput(folder, kLoan)) << "the earlier output on the tmpfs";
    if (c.place == Place::FullTmpfs) fillToTheLastByte(folder / "relleno");
    if (c.place == Place::ReadOnly) {
      ASSERT_NO_THROW(mount_->remountReadOnly());
    }
  } else if (c.place == Place::MissingFolder) {
    folder = scratch() / "nueva" / "salida";
  } else if (c.place == Place::FolderCannotBeMade) {
    std::ofstream(scratch() / "archivo") << "no es una carpeta";
    folder = scratch() / "archivo" / "salida";
  } else if (c.place == Place::LinkAtName) {
    fs::create_directories(folder);
    int n = 0;
    for (const fs::path& name : finalNames(folder, static_cast<int>(reference(c.loan).pages.size()))) {
      const fs::path victim = victims / ("victima" + std::to_string(++n));
      std::ofstream(victim) << "lo que otro programa guarda aqui " << n;
      fs::create_symlink(victim, name);
    }
  }
  const FolderState before = folderState(folder);
  const FolderState victimsBefore = folderState(victims);
  const std::string fileBefore = readWholeFile(scratch() / "archivo");

  const Outcome r = lnstm(printArgs(db, c.loan, c.dest, target(folder)));
  ASSERT_TRUE(r.exited) << "crashed: " << r.describe();
  EXPECT_TRUE(endedWith(r, c.statuses));
  EXPECT_TRUE(unchanged(victimsBefore, folderState(victims))) << "files outside the output folder";
  EXPECT_EQ(readWholeFile(scratch() / "archivo"), fileBefore);
  if (r.status != 0 || !c.statuses.contains(0)) {
    if (r.status != 0) {
      EXPECT_TRUE(saysOneLine(r, {word("estado"), c.reason}));
    }
    EXPECT_TRUE(unchanged(before, folderState(folder))) << "the earlier output";
    return;
  }
  EXPECT_EQ(r.err, "") << r.describe();
  EXPECT_TRUE(wholeOutput(folder, c.loan));
  for (const fs::path& name : finalNames(folder, static_cast<int>(reference(c.loan).pages.size())))
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name << " is not a file of its own";
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFault, ::testing::ValuesIn(outputCases()),
                         [](const ::testing::TestParamInfo<OutputCase>& tested) { return tested.param.name; });

TEST_F(FaultTest, AnUnknownPrinterFailsTheOutputWithItsName) {
  const Outcome r = lnstm({"print", "--db", sqliteCopy(), "--employee", kEmployee, "--loan", kLoan, "--batch",
                           "--dest", "Impresora", "--printer", "nosuch", "--preview", "print"});
  EXPECT_TRUE(endedWith(r, {4}));
  EXPECT_TRUE(saysOneLine(r, {word("nosuch")}));
}

// ---------------------------------------------------------------------------
// Runs killed while they write their output: afterwards the earlier output
// is there byte for byte, or the new one whole; never a mix, never a
// temporary file.

// The moments are told by three clocks and one sight. The page images
// read back while the output is written: a kill there comes before
// anything may be put in place, so the earlier output must be as it was.
// The time after the last page image was read (the PDF being made). The
// file events in the output folder: what is put in place and how. And the
// last page of the new export standing at its name, the index not yet.
enum class KillClock { PageReads, AfterReads, OutputEvents, LastPageInPlace };

struct KillCase {
  std::string dest;
  KillClock clock;
  double moment;  // how far along its clock, 0 (the first event) to 1 (the last)
};

std::string clockName(KillClock clock) {
  switch (clock) {
    case KillClock::PageReads: return "PageReads";
    case KillClock::AfterReads: return "AfterReads";
    case KillClock::OutputEvents: return "OutputEvents";
    case KillClock::LastPageInPlace: return "LastPageInPlace";
  }
  return {};
}

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.dest << " " << clockName(c.clock) << " " << c.moment; }

// A good run of the long loan into an output folder that holds an earlier
// output, as the clocks see it.
struct Timeline {
  int pageReads = 0;
  milliseconds lastPageRead{0};
  milliseconds end{0};
  int outputEvents = 0;
};

const Timeline& timeline(const std::string& dest) {
  static std::map<std::string, Timeline> made;
  if (const auto found = made.find(dest); found != made.end()) return found->second;
  Program& program = Program::get();
  const fs::path scratch = program.freshFolder("ev");
  ChildRun child(scratch);
  const fs::path folder = scratch / "salida";
  fs::create_directories(folder);
  const fs::path target = dest == "Disco" ? folder / "estado.pdf" : folder / "estado";
  const std::string db = program.demoDatabase().string();
  const auto good = [&](const std::string& loan, const Moment& moment) {
    const Outcome r = child.run(printArgs(db, loan, dest, target), moment);
    if (!r.exited || r.status != 0) throw std::runtime_error("a good run failed: " + r.describe());
    return r;
  };
  Timeline t;
  good(kLoan, {});
  const Outcome reads = good(kLongLoan, watchingReadsUnder(child.tempFolder()));
  t.pageReads = reads.events;
  t.lastPageRead = reads.lastEventAt;
  t.end = reads.elapsed;
  good(kLoan, {});
  t.outputEvents = good(kLongLoan, watching(folder)).events;
  if (t.pageReads == 0 || t.outputEvents == 0) throw std::runtime_error("a good run made no file events");
  return made[dest] = t;
}

class KilledRun : public FaultTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  Moment killAt(const Timeline& t, const fs::path& folder, std::string& where) const {
    const KillCase& c = GetParam();
    const auto nth = [&](int events) { return std::clamp(static_cast<int>(std::lround(c.moment * events)), 1, events); };
    switch (c.clock) {
      case KillClock::PageReads: {
        const int at = nth(t.pageReads);
        where = "page image read " + std::to_string(at) + " of " + std::to_string(t.pageReads);
        Moment m = watchingReadsUnder(child_.tempFolder());
        m.afterEvents = at;
        m.action = [](pid_t pid) { ::kill(pid, SIGKILL); };
        return m;
      }
      case KillClock::AfterReads: {
        const double span = static_cast<double>((t.end - t.lastPageRead).count());
        const auto at = t.lastPageRead + milliseconds(std::lround(c.moment * span));
        where = std::to_string(at.count()) + " ms (a good run read its last page image at " +
                std::to_string(t.lastPageRead.count()) + " ms and ended at " + std::to_string(t.end.count()) + ")";
        return afterDelay(at, [](pid_t pid) { ::kill(pid, SIGKILL); });
      }
      case KillClock::OutputEvents: {
        const int at = nth(t.outputEvents);
        where = "output event " + std::to_string(at) + " of " + std::to_string(t.outputEvents);
        return killAfterEvents(folder, at);
      }
      case KillClock::LastPageInPlace: {
        char name[32];
        std::snprintf(name, sizeof name, "estado%03zu.wmf", reference(kLongLoan).pages.size());
        const fs::path last = folder / name;
        where = std::string("the moment ") + name + " stood in the folder";
        return onceAfterAnEvent(folder, [last] { return fs::exists(last); }, [](pid_t pid) { ::kill(pid, SIGKILL); });
      }
    }
    return {};
  }
};

TEST_P(KilledRun, LeavesTheEarlierOutputOrTheWholeNewOne) {
  const KillCase& c = GetParam();
  const std::string db = sqliteCopy();
  const fs::path folder = scratch() / "salida";
  fs::create_directories(folder);
  const bool disco = c.dest == "Disco";
  const fs::path target = disco ? folder / "estado.pdf" : folder / "estado";
  ASSERT_TRUE(endedWith(lnstm(printArgs(db, kLoan, c.dest, target)), {0})) << "the earlier output";
  const FolderState before = folderState(folder);
  const Reference& ref = reference(kLongLoan);
  std::string where;
  const Moment kill = killAt(timeline(c.dest), folder, where);

  const Outcome r = lnstm(printArgs(db, kLongLoan, c.dest, target), kill);
  ASSERT_TRUE((!r.exited && r.signal == SIGKILL) || (r.exited && r.status == 0))
      << "killed at " << where << ": " << r.describe();
  const FolderState after = folderState(folder);
  SCOPED_TRACE("killed at " + where + (r.exited ? " (it had ended)" : "") + "; left: " + names(after));

  // Only the names of the earlier output and of the new one, once the
  // next run into the folder has cleared what the killed one left.
  static const std::regex finalName(R"(estado(\d{3}\.wmf|\.wsy|\.pdf))");
  const auto isTemporary = [&](const std::string& name) {
    return !before.contains(name) && !std::regex_match(name, finalName);
  };

  if (disco) {
    const auto pdf = after.find("estado.pdf");
    EXPECT_NE(pdf, after.end()) << "the earlier PDF is gone";
    if (pdf != after.end() && !(pdf->second == before.at("estado.pdf"))) {
      EXPECT_EQ(lnstm::test::pdfPageCount(target), ref.pdfPages)
          << "estado.pdf is neither the earlier PDF nor the whole new one (" << pdf->second.bytes.size() << " bytes)";
    }
  } else {
    const auto index = after.find("estado.wsy");
    if (index == after.end()) {
      // Between taking the old index away and putting the new one in
      // place no index names pages of two exports, and none is there;
      // before it the earlier export must still be whole.
      EXPECT_TRUE(c.clock == KillClock::OutputEvents || c.clock == KillClock::LastPageInPlace)
          << "the earlier index is gone while the new pages were still being written";
    } else if (index->second == before.at("estado.wsy")) {
      for (const std::string& page : indexedPages(folder / "estado.wsy")) {
        const std::string name = fs::path(page).filename().string();
        EXPECT_TRUE(after.contains(name) && after.at(name) == before.at(name))
            << "the earlier index names " << name << ", which no longer holds its page";
      }
    } else {
      ExportTexts texts;
      EXPECT_TRUE(readExport(folder / "estado.wsy", texts)) << "the new index";
      EXPECT_TRUE(sameTexts(texts, ref.pages)) << "the new index names pages that are not all of the new statement";
    }
  }

  const Outcome next = lnstm(printArgs(db, kLoan, c.dest, target));
  EXPECT_TRUE(endedWith(next, {0})) << "the next run into the folder";
  for (const auto& [name, file] : folderState(folder))
    EXPECT_FALSE(isTemporary(name)) << "temporary file left after the next run: " << name;
}

std::vector<KillCase> killCases() {
  return {
      {"MetaFile", KillClock::PageReads, 0.0},     {"MetaFile", KillClock::PageReads, 0.5},
      {"MetaFile", KillClock::PageReads, 0.95},    {"MetaFile", KillClock::OutputEvents, 0.0},
      {"MetaFile", KillClock::OutputEvents, 0.5},  {"MetaFile", KillClock::LastPageInPlace, 1.0},
      {"MetaFile", KillClock::OutputEvents, 1.0},  {"Disco", KillClock::PageReads, 0.5},
      {"Disco", KillClock::AfterReads, 0.1},       {"Disco", KillClock::AfterReads, 0.5},
      {"Disco", KillClock::AfterReads, 0.9},       {"Disco", KillClock::OutputEvents, 0.0},
      {"Disco", KillClock::OutputEvents, 0.5},     {"Disco", KillClock::OutputEvents, 1.0},
  };
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRun, ::testing::ValuesIn(killCases()),
                         [](const ::testing::TestParamInfo<KillCase>& tested) {
                           const KillCase& c = tested.param;
                           const std::string name = c.dest + "_" + clockName(c.clock);
                           if (c.clock == KillClock::LastPageInPlace) return name;
                           return name + "_" + std::to_string(std::lround(c.moment * 100)) + "percent";
                         });

// The page images of a killed run stay in the temporary folder; the next
// run of the same user removes them, but never those of a run still going.
TEST_F(FaultTest, PageFoldersOfKilledRunsGoAtTheNextStartAndThoseOfLiveRunsStay) {
  const std::string db = sqliteCopy();
  const fs::path temp = child_.tempFolder();
  const Outcome killed = lnstm(printArgs(db, kLongLoan, "MetaFile", scratch() / "a" / "estado"),
                               killAfterEvents(temp, 1));
  ASSERT_EQ(killed.signal, SIGKILL) << killed.describe();
  const FolderState left = folderState(temp);

  // A second run, paused while its page images are being written, and a
  // third one that starts meanwhile.
  ChildRun third(scratch() / "third");
  third.setEnv("TMPDIR", temp.string());
  Outcome thirdRun;
  const auto ownFolderMade = [&] {
    for (const auto& [name, file] : folderState(temp))
      if (!left.contains(name)) return true;
    return false;
  };
  const Moment pauseAndRunAnother = onceAfterAnEvent(temp, ownFolderMade, [&](pid_t pid) {
    ::kill(pid, SIGSTOP);
    thirdRun = third.run(printArgs(db, kLoan, "MetaFile", scratch() / "c" / "estado"));
    ::kill(pid, SIGCONT);
  });
  const Outcome second = lnstm(printArgs(db, kLongLoan, "MetaFile", scratch() / "b" / "estado"), pauseAndRunAnother);
  ASSERT_TRUE(second.steppedIn) << second.describe();
  EXPECT_TRUE(endedWith(thirdRun, {0}));
  EXPECT_TRUE(endedWith(second, {0})) << "the paused run, after another run started";
  ExportTexts texts;
  EXPECT_TRUE(readExport(scratch() / "b" / "estado.wsy", texts));
  EXPECT_TRUE(sameTexts(texts, reference(kLongLoan).pages)) << "the paused run's export";
  for (const auto& [name, file] : left)
    EXPECT_FALSE(fs::exists(temp / name)) << "the killed run's " << name << " is still in the temporary folder";
  EXPECT_TRUE(folderState(temp).empty()) << names(folderState(temp));
}

// ---------------------------------------------------------------------------
// PostgreSQL: a server stopped while the statement runs, and a server that
// reads backslashes in string literals as escapes.

enum class StopMoment { WhileScheduling, WhilePrinting };

std::string momentName(StopMoment m) { return m == StopMoment::WhileScheduling ? "WhileScheduling" : "WhilePrinting"; }
void PrintTo(StopMoment m, std::ostream* out) { *out << momentName(m); }

class StoppedServer : public FaultTest, public ::testing::WithParamInterface<StopMoment> {};

TEST_P(StoppedServer, EndsTheStatementWithAMessageAndNoOutput) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  std::unique_ptr<PostgresServer> server;
  std::string db;
  try {
    server = std::make_unique<PostgresServer>();
    db = server->createDatabase("parada");
    Program::get().makeDemo(db);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  // The first page image marks the end of the schedule and the start of
  // the printing, which looks up each movement's concept.
  const fs::path temp = child_.tempFolder();
  const Outcome good = lnstm(printArgs(db, kLongLoan, "MetaFile", scratch() / "buena" / "estado"),
                             afterEvents(temp, 1, [](pid_t) {}));
  ASSERT_TRUE(endedWith(good, {0})) << "the statement before the server stops";
  ASSERT_TRUE(good.steppedIn);

  const auto stopServer = [&](pid_t) { server.reset(); };
  const fs::path out = scratch() / "salida";
  fs::create_directories(out);
  Outcome r;
  if (GetParam() == StopMoment::WhileScheduling) {
    // The deductions are read at the schedule's first payroll period, after
    // the ledger: PCD becomes a view of its rows that sleeps on the server
    // before it gives any, and the server is stopped while the statement's
    // session is seen sleeping there (in the server's own list of sessions),
    // so that the moment is the schedule's whatever the machine's load.
    bool sawTheDeductionsQuery = false;
    try {
      lnstm::test::executeOn(db, {"ALTER TABLE PCD RENAME TO PCD_FILAS",
                                  "CREATE VIEW PCD AS SELECT * FROM PCD_FILAS "
                                  "WHERE (SELECT pg_sleep(60)::text) IS NOT NULL"});
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    const Moment atTheDeductionsQuery = afterDelay(milliseconds(0), [&](pid_t pid) {
      {
        payroll::data::detail::SeparateConnection watcher(db, QStringLiteral("stopped-server-watcher"),
                                                          /*readOnly=*/true);
        for (int tries = 0; tries < 3000 && !sawTheDeductionsQuery; ++tries) {
          QSqlQuery q(watcher.database());
          sawTheDeductionsQuery = q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE wait_event = "
                                                        "'PgSleep' AND pid <> pg_backend_pid()")) &&
                                  q.next();
          if (!sawTheDeductionsQuery) std::this_thread::sleep_for(milliseconds(10));
        }
      }
      stopServer(pid);
    });
    r = lnstm(printArgs(db, kLongLoan, "MetaFile", out / "estado"), atTheDeductionsQuery);
    ASSERT_TRUE(sawTheDeductionsQuery) << "the statement never read its deductions: " << r.describe();
    // Nothing of the schedule was left to read from the stopped server.
    EXPECT_TRUE(endedWith(r, {5}));
  } else {
    r = lnstm(printArgs(db, kLongLoan, "MetaFile", out / "estado"), afterEvents(temp, 1, stopServer));
    ASSERT_FALSE(r.endedBeforeStep) << "the statement ended before the server was stopped: " << r.describe();
    // The statement reads the schedule's tables with one statement each,
    // early, and each concept at its first line: a server stopped while it
    // prints may find it with nothing left to read. It is then produced
    // whole, from what it read; otherwise it ends with its message and
    // writes nothing.
    if (r.exited && r.status == 0) {
      ExportTexts texts;
      ASSERT_TRUE(readExport(out / "estado.wsy", texts));
      EXPECT_TRUE(sameTexts(texts, reference(kLongLoan).pages)) << "the statement of the stopped server";
      EXPECT_EQ(r.err, "");
      return;
    }
    EXPECT_TRUE(endedWith(r, {3, 5}));
  }
  EXPECT_TRUE(saysOneLine(r, {}));
  EXPECT_TRUE(folderState(out).empty()) << names(folderState(out));
}

INSTANTIATE_TEST_SUITE_P(Moments, StoppedServer,
                         ::testing::Values(StopMoment::WhileScheduling, StopMoment::WhilePrinting),
                         [](const ::testing::TestParamInfo<StopMoment>& tested) { return momentName(tested.param); });

TEST_F(FaultTest, KeysWithABackslashAreFoundWithoutStandardConformingStrings) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  std::unique_ptr<CaseDatabase> db;
  const std::string loan = "P\\2021-001";
  try {
    db = std::make_unique<CaseDatabase>(Engine::PostgreSQL, "");
    std::vector<std::string> rename;
    for (const char* table : {"MSP", "LIB", "PCD"})
      rename.push_back(std::string("UPDATE ") + table + " SET N_PRESTAMO = '" + loan + "' WHERE N_PRESTAMO = '" +
                       kLoan + "'");
    rename.push_back("ALTER DATABASE " + db->name() + " SET standard_conforming_strings = off");
    db->execute(rename);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  const fs::path base = scratch() / "salida" / "estado";
  const Outcome r = lnstm(printArgs(db->target(), loan, "MetaFile", base));
  ASSERT_TRUE(endedWith(r, {0}));
  EXPECT_EQ(r.err, "") << "a warning of the server";
  ExportTexts texts;
  ASSERT_TRUE(readExport(base.string() + ".wsy", texts));
  EXPECT_TRUE(holdsText(texts, loan));
  EXPECT_TRUE(holdsText(texts, kAmountToPay)) << "the ledger and the deductions of the loan were not all found";
}

// ---------------------------------------------------------------------------
// The command line: a key longer than its field is refused, not cut; a
// secret in an address is never shown.

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::set<int> statuses;
  std::vector<std::string> mentions;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class CommandLine : public FaultTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandLine, RefusesWithOneLineAndWritesNothing) {
  const CommandCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "DB" ? sqliteCopy() : a == "OUT" ? (scratch() / "salida" / "estado").string() : a);
  const Outcome r = lnstm(args);
  EXPECT_TRUE(endedWith(r, c.statuses));
  // A bad command line is told in one line, which the hint to --help may follow.
  Outcome told = r;
  if (const auto firstEnd = r.err.find('\n'); r.status == 64 && firstEnd != std::string::npos) {
    const std::string rest = r.err.substr(firstEnd + 1);
    if (rest.find("--help") != std::string::npos && std::count(rest.begin(), rest.end(), '\n') == 1)
      told.err.resize(firstEnd + 1);
  }
  EXPECT_TRUE(saysOneLine(told, c.mentions));
  EXPECT_TRUE(told.err.starts_with("lnstm: ")) << r.describe();
  EXPECT_FALSE(fs::exists(scratch() / "salida"));
  EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.describe();
}

std::vector<CommandCase> commandCases() {
  const std::vector<std::string> print{"print", "--db", "DB", "--batch", "--dest", "MetaFile", "--out", "OUT"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = print;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  return {
      {"LoanLongerThanItsField", with({"--employee", kEmployee, "--loan", "P-2021-001  WRONG"}), {64},
       {"loan|n_prestamo"}},
      {"EmployeeLongerThanItsField", with({"--employee", "1001" + std::string(30, '9'), "--loan", kLoan}), {64},
       {"employee|empleado"}},
      {"SecretInTheAddressUserName",
       {"print", "--db", "postgresql://payroll%3As3cr3tXYZ@/nomina?host=/nonexistent", "--employee", kEmployee,
        "--loan", kLoan, "--batch"},
       {1, 64},
       {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(commandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& tested) { return tested.param.name; });

}  // namespace
