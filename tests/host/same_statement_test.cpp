// One loan, one statement, on each of the six paths (SQLite, PostgreSQL,
// MariaDB, natively and through ODBC): the page images and the index of
// each loan's statement are byte for byte those printed from SQLite
// - for a loan with several movements on one date, as written and after
//   the server's plan changed (statistics refreshed, the rows written
//   again in the opposite order);
// - for an office whose tables (on MariaDB) are in utf8mb4_general_ci
//   without primary keys, with codes beside each other that differ only by
//   case, an accent or a trailing blank: no lookup and no read mixes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "payroll/data/loan_selection.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "tests/support/command_run.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using lnstm::test::Backend;
using lnstm::test::day;
using lnstm::test::executeSql;
using lnstm::test::insertRecord;

using Files = std::map<QString, QByteArray>;

const QTemporaryDir& work() {
  static const QTemporaryDir dir;
  return dir;
}

// The command with the clock held still and no remembered settings.
lnstm::test::CommandOutcome lnstm(const QStringList& args) {
  QProcessEnvironment env = lnstm::test::commandEnvironment();
  env.insert("LD_PRELOAD", LNSTM_FIXED_CLOCK);
  return lnstm::test::finishCommand(*lnstm::test::startCommand(args, env));
}

Files filesIn(const QString& folder) {
  Files files;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::ReadOnly)) files[name] = f.readAll();
  }
  return files;
}

struct Export {
  int status = -1;
  std::string messages;
  Files files;
  friend bool operator==(const Export&, const Export&) = default;
};

void PrintTo(const Export& e, std::ostream* out) {
  *out << "status " << e.status << ", " << e.files.size() << " files, messages '" << e.messages << "'";
}

// The "MetaFile" export of a loan's statement, in one folder for every
// run, so that the index names the same files.
Export exportOf(const std::string& db, const std::string& employee, const std::string& loan) {
  const QString folder = work().filePath("salida");
  QDir(folder).removeRecursively();
  const auto run = lnstm({"print", "--db", QString::fromStdString(db), "--employee", QString::fromStdString(employee),
                          "--loan", QString::fromStdString(loan), "--batch", "--dest", "MetaFile", "--out",
                          folder + "/estado", "--company", "Compañía Ñandú S.A.", "--user", "clara"});
  Export e{run.status, run.err.toStdString(), filesIn(folder)};
  QDir(folder).removeRecursively();
  return e;
}

// A fresh database of the backend with the schema, filled by `fill` on this
// thread and closed again; its address.
std::string databaseWith(Backend backend, const std::function<void(Backend)>& fill) {
  const std::string db = lnstm::test::freshDatabase(backend, work());
  data::open(db);
  data::createSchema();
  fill(backend);
  data::close();
  return db;
}

std::string cp1252(const char* utf8) { return rt::fromUtf8(utf8); }

// The page header's record, which every statement prints.
void addHeaderRecord() {
  data::clear(File::MAM);
  payroll::MAM.CODE = "01";
  payroll::MAM.DESCRIPCION = cp1252("Nómina Central");
  insertRecord(File::MAM);
}

class SameStatement : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
  }
};

// --- Several movements on one date -------------------------------------

// The example loan's ledger: dates with several movements, none written in
// the order they are posted in.
std::vector<lnstm::test::Movement> crowdedLedger() {
  const rt::DayNumber d1 = day(2021, 1, 15), d2 = day(2021, 1, 30), d3 = day(2021, 2, 15);
  return {
      {.date = d1, .tipo = "S", .valor = 450, .concepto = "SEG"},
      {.date = d1, .tipo = "I", .valor = 10000, .concepto = "INT"},
      {.date = d1, .tipo = "C", .valor = 89000, .valorAlt = 90000, .concepto = "CAP"},
      {.date = d2, .tipo = "C", .valor = 90900, .concepto = "CAP"},
      {.date = d2, .tipo = "C", .valor = 20000, .concepto = "ABO"},
      {.date = d2, .tipo = "X", .valor = 100, .valorAlt = 100, .concepto = "OTR"},
      {.date = d2, .tipo = "I", .valor = 9100, .concepto = "INT"},
      {.date = d3, .tipo = "M", .valor = 5000, .valPor = "P", .valorP = 4000, .concepto = "EXT"},
      {.date = d3, .tipo = "C", .valor = 91809, .concepto = "CAP"},
      {.date = d3, .tipo = "C", .valor = 91809, .estado = "", .concepto = "CAN"},
  };
}

void writeLedger(const std::vector<lnstm::test::Movement>& movements) {
  for (const lnstm::test::Movement& m : movements) lnstm::test::addMovement(m);
}

void fillCrowdedLoan(Backend) {
  addHeaderRecord();
  lnstm::test::insertIntoDatabase(lnstm::test::exampleLoan());
  lnstm::test::addBiweeklyCalendar(2020, 2023);
  writeLedger(crowdedLedger());
}

// What makes a server choose another plan, or hand rows in another order.
void refreshStatistics(Backend backend) {
  switch (lnstm::test::engineOf(backend)) {
    case data::Engine::MySQL: executeSql("ANALYZE TABLE LIB"); break;
    default: executeSql("ANALYZE"); break;
  }
}

Export crowdedReference() {
  static const Export e = exportOf(databaseWith(Backend::SQLite, fillCrowdedLoan), lnstm::test::kExampleEmployee,
                                   lnstm::test::kExampleLoanNumber);
  return e;
}

TEST_P(SameStatement, SeveralMovementsOnADatePrintAsOnSQLiteWhateverThePlan) {
  const Export expected = crowdedReference();
  ASSERT_EQ(expected.status, 0) << expected.messages;
  ASSERT_FALSE(expected.files.empty());
  const std::string db = databaseWith(GetParam(), fillCrowdedLoan);
  EXPECT_EQ(exportOf(db, lnstm::test::kExampleEmployee, lnstm::test::kExampleLoanNumber), expected) << "as written";

  data::open(db);
  refreshStatistics(GetParam());
  data::close();
  EXPECT_EQ(exportOf(db, lnstm::test::kExampleEmployee, lnstm::test::kExampleLoanNumber), expected)
      << "statistics refreshed";

  data::open(db);
  executeSql("DELETE FROM LIB");
  std::vector<lnstm::test::Movement> reversed = crowdedLedger();
  std::reverse(reversed.begin(), reversed.end());
  writeLedger(reversed);
  refreshStatistics(GetParam());
  data::close();
  EXPECT_EQ(exportOf(db, lnstm::test::kExampleEmployee, lnstm::test::kExampleLoanNumber), expected)
      << "written again in the opposite order";
}

// --- Keys that differ by case, accent or trailing blank -----------------

constexpr const char* kPena = "PENA01";
constexpr const char* kPenya = "PEÑA01";  // UTF-8
constexpr const char* kLoanUpper = "P-2021-001";
constexpr const char* kLoanLower = "p-2021-001";

// An office's own tables: a collation that ignores case, accents and
// trailing blanks, and no primary key to keep look-alike codes apart.
void makeTablesCaseInsensitive() {
  for (const char* table : {"MSP", "EMP", "CMP", "TNM", "FPF", "CPT", "LIB", "CPR", "PCD", "MAM"}) {
    executeSql(std::string("ALTER TABLE ") + table + " CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    if (std::string_view(table) != "LIB" && std::string_view(table) != "CPR")
      executeSql(std::string("ALTER TABLE ") + table + " DROP PRIMARY KEY");
  }
}

void period(const char* type, const char* year, const char* month, const char* number, rt::DayNumber first,
            rt::DayNumber last) {
  data::clear(File::CPR);
  payroll::CPR.TIPO_NOM = type;
  payroll::CPR.CLASE_NOM = lnstm::test::kExamplePayrollClass;
  payroll::CPR.Ano = year;
  payroll::CPR.MES = month;
  payroll::CPR.PERIODO = number;
  payroll::CPR.F_INICIAL.setDayNumber(first);
  payroll::CPR.F_FINAL.setDayNumber(last);
  insertRecord(File::CPR);
}

void deduction(const char* employee, const char* loan, const char* month, const char* number, double gross) {
  data::clear(File::PCD);
  payroll::PCD.TIPO_NOM = lnstm::test::kExamplePayrollType;
  payroll::PCD.CLASE_NOM = lnstm::test::kExamplePayrollClass;
  payroll::PCD.EMPLEADO = cp1252(employee);
  payroll::PCD.N_PRESTAMO = loan;
  payroll::PCD.ANO = "2021";
  payroll::PCD.MES = month;
  payroll::PCD.PERIODO = number;
  payroll::PCD.CAPITAL_GROSS = gross;
  payroll::PCD.INTEREST = 1000.0;
  insertRecord(File::PCD);
}

// The data library writes keys without trailing blanks: a code is written
// with a mark and the mark made a blank.
void markAsTrailingBlank(const char* table, const char* column, const std::string& marked) {
  executeSql(std::string("UPDATE ") + table + " SET " + column + " = '" + marked.substr(0, marked.size() - 1) +
             " ' WHERE " + column + " = '" + marked + "'");
}

// Look-alike codes are written first, so that a lookup that let the
// collation decide would find them.
void fillLookAlikes(Backend backend) {
  if (lnstm::test::engineOf(backend) == data::Engine::MySQL) makeTablesCaseInsensitive();
  addHeaderRecord();
  lnstm::test::ExampleLoan lookAlike = lnstm::test::exampleLoan();
  lookAlike.loanClass.CODE = "pl01";
  lookAlike.loanClass.DESCRIPCION = "Otra clase";
  lookAlike.loanClass.INT_CONCEPT = "";
  lookAlike.payrollType.CODE = "quin";
  lookAlike.payrollType.INS_DIVISOR = 3.0;
  lookAlike.paymentForm.CODE = "n";
  lookAlike.paymentForm.DESCRIPCION = "Otra forma";
  lookAlike.employee.CODE = cp1252(kPenya);
  lookAlike.employee.SURNAMES = cp1252("Peña Otro");
  lookAlike.employee.TIPO_NOM = "quin";
  lookAlike.loan.EMPLEADO = cp1252(kPenya);
  lookAlike.loan.N_PRESTAMO = kLoanUpper;
  lookAlike.loan.VALOR = 3000000.0;
  lnstm::test::insertIntoDatabase(lookAlike);

  lnstm::test::ExampleLoan lower = lnstm::test::exampleLoan();
  lower.loan.EMPLEADO = kPena;
  lower.loan.N_PRESTAMO = kLoanLower;
  lower.loan.VALOR = 2000000.0;
  lower.loan.CLASE_PRE = "pl01";
  lower.loan.FORMAPAGO = "n";
  lnstm::test::placeInBuffers(lower);
  insertRecord(File::MSP);

  lnstm::test::ExampleLoan loan = lnstm::test::exampleLoan();
  loan.employee.CODE = kPena;
  loan.loan.EMPLEADO = kPena;
  loan.loan.N_PRESTAMO = kLoanUpper;
  lnstm::test::insertIntoDatabase(loan);

  data::clear(File::CPT);
  payroll::CPT.CODE = "cap";
  payroll::CPT.DESCRIPCION = "No es este concepto";
  insertRecord(File::CPT);
  payroll::CPT.CODE = "CAP";
  payroll::CPT.DESCRIPCION = "Abono a capital";
  insertRecord(File::CPT);

  for (int m = 1; m <= 12; ++m) {
    const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
    period("quin", "2021", month.c_str(), "9", day(2021, m, 1), rt::monthEnd(m, 2021));
  }
  lnstm::test::addBiweeklyCalendar(2021, 2022);

  const auto add = [](std::string employee, const char* number, rt::DayNumber date, const char* tipo, double valor) {
    data::clear(File::LIB);
    payroll::LIB.EMPLEADO = employee;
    payroll::LIB.N_PRESTAMO = number;
    payroll::LIB.FECHA.setDayNumber(date);
    payroll::LIB.TIPO = tipo;
    payroll::LIB.CONCEPTO = "CAP";
    payroll::LIB.VALOR = valor;
    payroll::LIB.ESTADO = "A";
    insertRecord(File::LIB);
  };
  add(cp1252(kPenya), kLoanUpper, day(2021, 1, 15), "C", 77777);
  add(kPena, kLoanLower, day(2021, 1, 30), "C", 55555);
  add(kPena, kLoanUpper, day(2021, 1, 15), "C", 90000);
  add("PENA01#", kLoanUpper, day(2021, 2, 15), "I", 99999);
  add(kPena, "P-2021-001#", day(2021, 3, 1), "C", 44444);
  markAsTrailingBlank("LIB", "EMPLEADO", "PENA01#");
  markAsTrailingBlank("LIB", "N_PRESTAMO", "P-2021-001#");

  deduction("pena01", kLoanUpper, "05", "1", 70000);
  deduction(kPena, "P-2021-001#", "04", "2", 80000);
  deduction(kPena, kLoanUpper, "05", "2#", 60000);
  deduction(kPena, kLoanUpper, "04", "1", 100000);
  markAsTrailingBlank("PCD", "N_PRESTAMO", "P-2021-001#");
  markAsTrailingBlank("PCD", "PERIODO", "2#");
}

struct LoanCode {
  const char* employee;
  const char* loan;
};
const LoanCode kLookAlikeLoans[] = {{kPena, kLoanUpper}, {kPena, kLoanLower}, {kPenya, kLoanUpper}};

const std::vector<Export>& lookAlikeReference() {
  static const std::vector<Export> exports = [] {
    const std::string db = databaseWith(Backend::SQLite, fillLookAlikes);
    std::vector<Export> all;
    for (const LoanCode& l : kLookAlikeLoans) all.push_back(exportOf(db, l.employee, l.loan));
    return all;
  }();
  return exports;
}

TEST_P(SameStatement, CodesThatDifferByCaseAccentOrTrailingBlankNeverMix) {
  const std::vector<Export>& expected = lookAlikeReference();
  const std::string db = databaseWith(GetParam(), fillLookAlikes);
  for (std::size_t i = 0; i < std::size(kLookAlikeLoans); ++i) {
    SCOPED_TRACE(std::string(kLookAlikeLoans[i].employee) + " " + kLookAlikeLoans[i].loan);
    ASSERT_EQ(expected[i].status, 0) << expected[i].messages;
    EXPECT_EQ(exportOf(db, kLookAlikeLoans[i].employee, kLookAlikeLoans[i].loan), expected[i]);
  }

  // print-all's selection by code takes the codes exactly too.
  data::open(db);
  struct Selection {
    const char* what;
    data::LoanFilter filter;
    std::vector<data::LoanKey> loans;
  };
  const Selection selections[] = {
      {"employee", {kPena, {}, {}}, {{kPena, kLoanUpper}, {kPena, kLoanLower}}},
      {"employee with an accent", {kPenya, {}, {}}, {{kPenya, kLoanUpper}}},
      {"loan class", {{}, "pl01", {}}, {{kPena, kLoanLower}}},
      {"payroll type", {{}, {}, "QUIN"}, {{kPena, kLoanUpper}, {kPena, kLoanLower}}},
      {"payroll type in lower case", {{}, {}, "quin"}, {{kPenya, kLoanUpper}}},
  };
  for (const Selection& s : selections) {
    SCOPED_TRACE(s.what);
    const data::LoanSelection got = data::selectLoans(s.filter);
    ASSERT_TRUE(got.outcome.ok()) << got.outcome.message;
    std::vector<data::LoanKey> expectedLoans = s.loans;
    std::sort(expectedLoans.begin(), expectedLoans.end());
    EXPECT_EQ(got.loans, expectedLoans);
  }
  data::close();
}

INSTANTIATE_TEST_SUITE_P(Backends, SameStatement, ::testing::ValuesIn(lnstm::test::kAllBackends),
                         lnstm::test::backendParamName);

}  // namespace
