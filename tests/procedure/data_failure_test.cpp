// LNSTM on a damaged database: every damage the statement meets while it
// reads (a dropped table or column, a revoked privilege, a value its column
// cannot hold, a loan without its first installment date) ends the call
// with the reason in one message, GlobalResponse 2 and GlobalFault Data,
// before anything is printed or written. A plain miss keeps its own way
// out, and the same loan on sound data is produced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/lnstm.h"
#include "statement/procedure/statement.h"
#include "tests/procedure/loan_fixture.h"
#include <QSqlQuery>
#include <QVariant>

#include "payroll/data/connection.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/test_database.h"

namespace {

using namespace payroll;
namespace data = payroll::data;
using data::Engine;
using lnstm::test::executeSql;
using lnstm::test::insertRecord;

// A recorded movement whose concept the statement prints with its
// description.
void addConceptMovement() {
  data::clear(data::File::CPT);
  CPT.CODE = "CAP";
  CPT.DESCRIPCION = "Abono a capital";
  insertRecord(data::File::CPT);
  lnstm::test::addMovement({.date = rt::dayNumber(1, 15, 2021), .valor = 100000.0});
}

// The loan's whole data: calendar, deduction, movement.
// The calendar of 2021 makes every installment look up a deduction; the
// one deduction is in the period of the second installment (1 February).
void addEverything() {
  lnstm::test::addBiweeklyCalendar(2021, 2021);
  lnstm::test::addDeduction({.year = "2021", .month = "01", .period = "2", .gross = 90000.0, .interest = 10000.0});
  addConceptMovement();
}

// This thread's connection, opened again as a role that may read every
// table but the one named (PostgreSQL).
void reconnectWithout(const std::string& target, const std::string& table) {
  static std::atomic<int> counter{0};
  const std::string role = "teller_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  executeSql("CREATE ROLE " + role + " LOGIN");
  executeSql("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
  executeSql("REVOKE SELECT ON " + table + " FROM " + role);
  std::string url = target;
  url.replace(url.find("postgres@"), std::string("postgres@").size(), role + "@");
  data::open(url);
}

struct Damage {
  const char* name;
  Engine engine;
  std::function<void(const std::string& target)> arrange;  // on the fixture's database, before the loan is loaded
  std::function<void()> alterLoan;                          // on the loaded loan
  std::string message;                                      // the one line shown; empty: `says` only
  std::vector<std::string> says;
};

void nothing() {}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> cases = {
      {"DroppedTablePCD", Engine::SQLite, [](const std::string&) { addEverything(); executeSql("DROP TABLE PCD"); },
       nothing, "Error de acceso a la base de datos en la tabla PCD: no such table: PCD", {}},
      {"DroppedTableCPT", Engine::SQLite, [](const std::string&) { addEverything(); executeSql("DROP TABLE CPT"); },
       nothing, "Error de acceso a la base de datos en la tabla CPT: no such table: CPT", {}},
      {"DroppedTableCMP", Engine::SQLite, [](const std::string&) { executeSql("DROP TABLE CMP"); }, nothing,
       "Error de acceso a la base de datos en la tabla CMP: no such table: CMP", {}},
      {"DroppedTableFPF", Engine::SQLite, [](const std::string&) { executeSql("DROP TABLE FPF"); }, nothing,
       "Error de acceso a la base de datos en la tabla FPF: no such table: FPF", {}},
      {"DroppedColumnLIBVALOR", Engine::SQLite,
       [](const std::string&) { addEverything(); executeSql("ALTER TABLE LIB DROP COLUMN VALOR"); }, nothing,
       "La tabla LIB de la base de datos no tiene la columna VALOR", {}},
      {"DroppedColumnPCDINTEREST", Engine::SQLite,
       [](const std::string&) { addEverything(); executeSql("ALTER TABLE PCD DROP COLUMN INTEREST"); }, nothing,
       "La tabla PCD de la base de datos no tiene la columna INTEREST", {}},
      {"DroppedColumnCPRFINICIAL", Engine::SQLite,
       [](const std::string&) { addEverything(); executeSql("ALTER TABLE CPR DROP COLUMN F_INICIAL"); }, nothing,
       "La tabla CPR de la base de datos no tiene la columna F_INICIAL", {}},
      {"DroppedColumnPCDINTERESTOnPostgreSQL", Engine::PostgreSQL,
       [](const std::string&) { addEverything(); executeSql("ALTER TABLE PCD DROP COLUMN INTEREST"); }, nothing,
       "La tabla PCD de la base de datos no tiene la columna INTEREST", {}},
      {"RevokedSelectOnPCD", Engine::PostgreSQL,
       [](const std::string& target) { addEverything(); reconnectWithout(target, "PCD"); }, nothing, "",
       {"Error de acceso a la base de datos en la tabla PCD: ", "permission denied", "pcd"}},
      {"RevokedSelectOnCPT", Engine::PostgreSQL,
       [](const std::string& target) { addEverything(); reconnectWithout(target, "CPT"); }, nothing, "",
       {"Error de acceso a la base de datos en la tabla CPT: ", "permission denied", "cpt"}},
      {"TextInLedgerAmount", Engine::SQLite,
       [](const std::string&) { addEverything(); executeSql("UPDATE LIB SET VALOR = 'abc'"); }, nothing,
       "Valor no valido en LIB.VALOR (empleado E100, prestamo L-1): 'abc' no es un numero", {}},
      {"InvalidCalendarDate", Engine::SQLite,
       [](const std::string&) { addEverything(); executeSql("UPDATE CPR SET F_FINAL = '2021-02-30' WHERE MES = '01'"); },
       nothing,
       "Valor no valido en CPR.F_FINAL (TIPO_NOM QUIN, CLASE_NOM 01, Ano 2021, MES 01, PERIODO 1): "
       "'2021-02-30' no es una fecha valida",
       {}},
      {"NaNInDeduction", Engine::PostgreSQL,
       [](const std::string&) { addEverything(); executeSql("UPDATE PCD SET INTEREST = 'NaN'"); }, nothing,
       "Valor no valido en PCD.INTEREST (empleado E100, prestamo L-1): 'nan' no es un numero finito", {}},
      {"TextInPayrollTypeDivisor", Engine::SQLite,
       [](const std::string&) { executeSql("UPDATE TNM SET INS_DIVISOR = 'abc'"); }, nothing,
       "Valor no valido en TNM.INS_DIVISOR (CODE QUIN): 'abc' no es un numero", {}},
      {"LoanWithoutFirstInstallmentDate", Engine::SQLite, [](const std::string&) {},
       [] { MSP.F_INICIO.clear(); },
       "El prestamo L-1 del empleado E100 no tiene fecha de inicio de las cuotas (MSP.F_INICIO)", {}},
  };
  return cases;
}

// A batch call whose statement goes to page images in a folder of its own.
class ExportCall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(out.isValid());
    rt::setInteractive(false);
    DeviceChoice device;
    device.destination = "MetaFile";
    device.outputBase = out.filePath("estado").toStdString();
    payroll::setBatchDevice(device);
    rt::setPreviewAnswer(true);  // were a preview shown, the pages would be printed
  }
  void TearDown() override {
    payroll::clearBatchDevice();
    rt::setPreviewAnswer(false);
  }
  testfixture::LoanDatabase fixture;
  QTemporaryDir out;
};

class DataFailure : public ExportCall, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    if (GetParam().engine == Engine::PostgreSQL && lnstm::test::postgresSkipped())
      GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
    ExportCall::SetUp();
  }
};

TEST_P(DataFailure, EndsTheCallWithTheReasonBeforeAnythingIsWritten) {
  const Damage& c = GetParam();
  fixture.createLoanDatabase(c.engine);
  c.arrange(fixture.path());
  fixture.loadLoan();
  c.alterLoan();
  GLO.FECHA = 12345;
  GlobalFault = CallFault::Output;  // left from an earlier call: the call resets it
  const long createdBefore = lnstm::CallStateCounts::created;
  const long releasedBefore = lnstm::CallStateCounts::released;

  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();

  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_EQ(GlobalFault, CallFault::Data);
  if (!c.message.empty()) {
    EXPECT_EQ(shown, c.message + "\n");
  }
  for (const std::string& piece : c.says) EXPECT_NE(shown.find(piece), std::string::npos) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  EXPECT_EQ(lnstm::CallStateCounts::created - createdBefore, 1);
  EXPECT_EQ(lnstm::CallStateCounts::released - releasedBefore, 1);
}

INSTANTIATE_TEST_SUITE_P(Procedure, DataFailure, ::testing::ValuesIn(damages()),
                         [](const auto& param) { return std::string(param.param.name); });

// The same loan with all its data, undamaged: produced and exported, and
// no fault.
// A failure after the printer was set up for "Disco" gives the printer
// back: a later call must not print into the file of this one.
TEST_F(ExportCall, AFailureAfterThePrinterSetUpGivesThePrinterBack) {
  fixture.createLoanDatabase();
  addEverything();
  executeSql("DROP TABLE PCD");
  fixture.loadLoan();
  DeviceChoice disk;
  disk.destination = "Disco";
  disk.printer = "Oficina";
  disk.genericPrinter = "Generica";
  disk.outputBase = out.filePath("estado.pdf").toStdString();
  payroll::setBatchDevice(disk);
  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_EQ(GlobalFault, CallFault::Data);
  EXPECT_FALSE(rt::printer().printToFile) << shown;
  EXPECT_EQ(rt::printer().deviceName, "Oficina");
  EXPECT_FALSE(QFile::exists(out.filePath("estado.pdf")));
}

// The server ends the connection after the loan is loaded: the call's
// first read meets the loss and ends the call as a failure of the database
// (the host's exit status 5), on every server and path, as on PostgreSQL.
// The drivers' own warnings of the statements they cannot free on the
// lost connection are dropped as the host drops them.
class LostConnection : public ExportCall, public ::testing::WithParamInterface<lnstm::test::Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
    ExportCall::SetUp();
  }
};

void endThisConnection(const lnstm::test::TestDatabase& db) {
  if (db.engine() == Engine::MySQL) {
    QSqlQuery id(data::detail::database());
    ASSERT_TRUE(id.exec("SELECT CONNECTION_ID()") && id.next());
    lnstm::test::sharedMariaDbServer().sql("KILL " + id.value(0).toString().toStdString());
    return;
  }
  try {
    executeSql("SELECT pg_terminate_backend(pg_backend_pid())");
  } catch (const std::exception&) {
    // The statement that ends the connection fails with it.
  }
}

TEST_P(LostConnection, EndsTheCallAsAFailureOfTheDatabase) {
  fixture.createLoanDatabase(GetParam());
  addEverything();
  fixture.loadLoan();
  endThisConnection(fixture.database());
  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_EQ(GlobalFault, CallFault::Data);
  EXPECT_EQ(shown, "Error de acceso a la base de datos en la tabla CMP: se perdio la conexion con la base de datos\n");
  EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Servers, LostConnection,
                         ::testing::Values(lnstm::test::Backend::PostgreSQL, lnstm::test::Backend::MariaDB,
                                           lnstm::test::Backend::PostgreSQLOdbc, lnstm::test::Backend::MariaDBOdbc),
                         lnstm::test::backendParamName);

// A refused ledger statement the user goes on from: the statement is
// still produced, and the message names the table, on every backend.
class RefusedLedger : public ExportCall, public ::testing::WithParamInterface<lnstm::test::Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
    ExportCall::SetUp();
    rt::setPreviewAnswer(false);  // exported, not printed
  }
  void TearDown() override {
    rt::setStopAnswer(rt::StopAnswer::EndApplication);
    ExportCall::TearDown();
  }
};

TEST_P(RefusedLedger, GoingOnStillProducesTheStatement) {
  fixture.createLoanDatabase(GetParam());
  addEverything();
  fixture.dropTable("LIB");
  fixture.loadLoan();
  rt::setStopAnswer(rt::StopAnswer::Continue);
  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();
  EXPECT_EQ(GlobalResponse, 1) << shown;
  EXPECT_EQ(GlobalFault, CallFault::None);
  EXPECT_TRUE(shown.starts_with("Error en la sentencia SQL ")) << shown;
  EXPECT_NE(QString::fromStdString(shown).toLower().indexOf("lib"), -1) << shown;
  EXPECT_TRUE(QDir(out.path()).exists("estado.wsy"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedLedger, ::testing::ValuesIn(lnstm::test::kAllBackends),
                         lnstm::test::backendParamName);

TEST_F(ExportCall, TheSameLoanIsProducedWithoutAFault) {
  fixture.createLoanDatabase();
  addEverything();
  fixture.loadLoan();
  // Left without printing: there is no printer here, and a print that
  // fails is a fault of the output.
  rt::setPreviewAnswer(false);
  const rt::ThreadMessages said;
  lnstm::runStatement();
  const std::string shown = said.text();
  EXPECT_EQ(GlobalResponse, 1) << shown;
  EXPECT_EQ(GlobalFault, CallFault::None) << shown;
  EXPECT_TRUE(QDir(out.path()).exists("estado.wsy"));
}

}  // namespace
