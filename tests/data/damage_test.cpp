// A damaged database against the data library, on SQLite and PostgreSQL:
// each damage (a dropped table or column, a revoked privilege, a lost
// connection, a damaged file, a value its column cannot hold) makes the
// read that meets it fail with a message naming what failed, and never
// reads as "no such record" or as a value of another kind. A plain miss
// stays a miss, and the values at the edges of what a column may hold
// still read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/libraries/utility_library.h"
#include "payroll_data/records/records.h"
#include "runtime/dates/day_number.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::Engine;
using data::File;
using data::Key;
using lnstm::test::executeSql;
using lnstm::test::insertRecord;
using lnstm::test::TestDatabase;

enum class On { Both, SQLiteOnly, PostgreSQLOnly };

bool runsOn(On on, Engine engine) {
  return on == On::Both || (on == On::SQLiteOnly) == (engine == Engine::SQLite);
}

// One loan with a record in every file the statement reads.
void fillLoan() {
  using namespace payroll;
  data::clear(File::MSP);
  MSP.EMPLEADO = "E100";
  MSP.N_PRESTAMO = "L-1";
  MSP.CLASE_PRE = "PL01";
  MSP.F_INICIO.setDayNumber(rt::dayNumber(1, 15, 2021));
  MSP.VALOR = 1000000.0;
  MSP.PLAZO = 12;
  insertRecord(File::MSP);
  data::clear(File::TNM);
  TNM.CODE = "QUIN";
  TNM.INS_DIVISOR = 1.0;
  insertRecord(File::TNM);
  data::clear(File::CPT);
  CPT.CODE = "K100";
  CPT.DESCRIPCION = "Capital";
  insertRecord(File::CPT);
  data::clear(File::LIB);
  LIB.EMPLEADO = "E100";
  LIB.N_PRESTAMO = "L-1";
  LIB.FECHA.setDayNumber(rt::dayNumber(1, 15, 2021));
  LIB.VALOR = 5000.0;
  LIB.ESTADO = "A";
  insertRecord(File::LIB);
  data::clear(File::CPR);
  CPR.TIPO_NOM = "QUIN";
  CPR.CLASE_NOM = "01";
  CPR.Ano = "2021";
  CPR.MES = "01";
  CPR.PERIODO = "1";
  CPR.F_INICIAL.setDayNumber(rt::dayNumber(1, 1, 2021));
  CPR.F_FINAL.setDayNumber(rt::dayNumber(1, 15, 2021));
  insertRecord(File::CPR);
  data::clear(File::PCD);
  PCD.TIPO_NOM = "QUIN";
  PCD.CLASE_NOM = "01";
  PCD.EMPLEADO = "E100";
  PCD.N_PRESTAMO = "L-1";
  PCD.ANO = "2021";
  PCD.MES = "01";
  PCD.PERIODO = "1";
  PCD.CAPITAL_GROSS = 90000.0;
  PCD.INTEREST = 10000.0;
  insertRecord(File::PCD);
}

// The reads the statement makes, each on the loan of fillLoan(). The
// buffer is filled with a marker first, so that a read that does not
// load it can be told from one that does.
data::Outcome fetchLoan() {
  data::clear(File::MSP);
  payroll::MSP.EMPLEADO = "E100";
  payroll::MSP.N_PRESTAMO = "L-1";
  payroll::MSP.DESCRIPCION = "marker";
  return data::fetch(Key::MSPLLAVE);
}
data::Outcome fetchPayrollType() {
  data::clear(File::TNM);
  payroll::TNM.CODE = "QUIN";
  return data::fetch(Key::TNMLLAVE);
}
data::Outcome fetchConcept() {
  data::clear(File::CPT);
  payroll::CPT.CODE = "K100";
  return data::fetch(Key::CPTLLAVE);
}
data::Outcome fetchDeduction() {
  data::clear(File::PCD);
  payroll::PCD.TIPO_NOM = "QUIN";
  payroll::PCD.CLASE_NOM = "01";
  payroll::PCD.EMPLEADO = "E100";
  payroll::PCD.N_PRESTAMO = "L-1";
  payroll::PCD.ANO = "2021";
  payroll::PCD.MES = "01";
  payroll::PCD.PERIODO = "1";
  return data::fetch(Key::PCDLLAVE);
}
// A statement the engine accepts, then its first row.
data::Outcome firstRow(File file, const std::string& sql) {
  const data::Outcome set = data::setSql(file, sql);
  if (!set.ok()) return set;
  return data::next(file);
}
data::Outcome readLedger() {
  return firstRow(File::LIB, "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " + payroll::FNSQLFMT("E100") +
                                 " AND  LIB.N_PRESTAMO = " + payroll::FNSQLFMT("L-1") + " ORDER BY LIB.FECHA");
}
data::Outcome readCalendar() {
  return firstRow(File::CPR, "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = " + payroll::FNSQLFMT("QUIN") +
                                 " ORDER BY CPR.MES,CPR.PERIODO");
}

std::string lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

// A role that may read every table but the ones named, for the revoked
// privileges; this thread's connection is then opened as that role.
void reconnectWithout(const TestDatabase& db, const std::vector<std::string>& tables) {
  static std::atomic<int> counter{0};
  const std::string role = "clerk_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  executeSql("CREATE ROLE " + role + " LOGIN");
  executeSql("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
  for (const std::string& t : tables) executeSql("REVOKE SELECT ON " + t + " FROM " + role);
  std::string url = db.target();
  url.replace(url.find("postgres@"), std::string("postgres@").size(), role + "@");
  data::open(url);
}

// The connection to the server goes away under the data library: the
// server ends this connection's backend.
void loseConnection() {
  try {
    executeSql("SELECT pg_terminate_backend(pg_backend_pid())");
  } catch (const std::exception&) {
    // The statement that ends the connection fails with it.
  }
}

// The file under an open SQLite connection is overwritten with bytes
// that are not a database.
void damageFile(const TestDatabase& db) {
  std::ofstream file(db.target(), std::ios::binary | std::ios::trunc);
  const std::string junk(8192, '\x5A');
  file << "this is not a database" << junk;
}

struct Damage {
  const char* name;
  On on;
  std::function<void(const TestDatabase&)> damage;
  std::function<data::Outcome()> read;
  std::vector<std::string> says;  // pieces of the message, compared in lower case
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> cases = {
      {"DroppedTablePCD", On::Both, [](const TestDatabase&) { executeSql("DROP TABLE PCD"); }, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "pcd"}},
      {"DroppedTableCPT", On::Both, [](const TestDatabase&) { executeSql("DROP TABLE CPT"); }, fetchConcept,
       {"error de acceso a la base de datos en la tabla cpt: ", "cpt"}},
      {"DroppedColumnLIBVALOR", On::Both, [](const TestDatabase&) { executeSql("ALTER TABLE LIB DROP COLUMN VALOR"); },
       readLedger, {"la tabla lib de la base de datos no tiene la columna valor"}},
      {"DroppedColumnMSPFINICIO", On::Both,
       [](const TestDatabase&) { executeSql("ALTER TABLE MSP DROP COLUMN F_INICIO"); }, fetchLoan,
       {"la tabla msp de la base de datos no tiene la columna f_inicio"}},
      {"DroppedColumnPCDINTEREST", On::Both,
       [](const TestDatabase&) { executeSql("ALTER TABLE PCD DROP COLUMN INTEREST"); }, fetchDeduction,
       {"la tabla pcd de la base de datos no tiene la columna interest"}},
      {"DroppedColumnCPRFFINAL", On::Both,
       [](const TestDatabase&) { executeSql("ALTER TABLE CPR DROP COLUMN F_FINAL"); }, readCalendar,
       {"la tabla cpr de la base de datos no tiene la columna f_final"}},
      {"RevokedSelectOnPCD", On::PostgreSQLOnly, [](const TestDatabase& db) { reconnectWithout(db, {"PCD"}); },
       fetchDeduction, {"en la tabla pcd: ", "permission denied", "pcd"}},
      {"RevokedSelectOnCPT", On::PostgreSQLOnly, [](const TestDatabase& db) { reconnectWithout(db, {"CPT"}); },
       fetchConcept, {"en la tabla cpt: ", "permission denied", "cpt"}},
      {"ConnectionLost", On::PostgreSQLOnly, [](const TestDatabase&) { loseConnection(); }, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "se perdio la conexion"}},
      {"DamagedFile", On::SQLiteOnly, damageFile, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "not a database"}},
  };
  return cases;
}

class DamagedDatabase : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::PostgreSQL && lnstm::test::postgresSkipped())
      GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  }
};

TEST_P(DamagedDatabase, AReadThatMeetsTheDamageFailsAndSaysWhy) {
  for (const Damage& c : damages()) {
    if (!runsOn(c.on, GetParam())) continue;
    SCOPED_TRACE(c.name);
    TestDatabase db(GetParam());
    fillLoan();
    ASSERT_TRUE(c.read().ok()) << "before the damage";
    c.damage(db);
    const data::Outcome read = c.read();
    EXPECT_EQ(read.status, data::Status::Failed) << read.message;
    EXPECT_EQ(read.message.find('\n'), std::string::npos) << read.message;
    for (const std::string& piece : c.says) EXPECT_NE(lower(read.message).find(piece), std::string::npos) << read.message;
  }
}

TEST_P(DamagedDatabase, ALoanThatIsNotThereIsStillAMiss) {
  TestDatabase db(GetParam());
  fillLoan();
  data::clear(File::MSP);
  payroll::MSP.EMPLEADO = "E100";
  payroll::MSP.N_PRESTAMO = "L-2";
  const data::Outcome fetched = data::fetch(Key::MSPLLAVE);
  EXPECT_TRUE(fetched.missing());
  EXPECT_EQ(fetched.message, "Registro no encontrado");
}

// A value stored where its column cannot hold it. SQLite keeps whatever
// it is given; PostgreSQL's typed columns hold only some of the cases.
struct BadValue {
  const char* name;
  On on;
  const char* update;  // UPDATE ... SET <this> on the loan's rows
  File file;
  std::function<data::Outcome()> read;
  std::string message;  // the whole message; empty: only `says` is checked
  std::vector<std::string> says;
};

constexpr const char* kLoan = "empleado E100, prestamo L-1";

const std::vector<BadValue>& badValues() {
  static const std::vector<BadValue> cases = {
      {"TextInANumber", On::SQLiteOnly, "VALOR = 'abc'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.VALOR (") + kLoan + "): 'abc' no es un numero", {}},
      {"NaNTextInANumber", On::SQLiteOnly, "I = 'NaN'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.I (") + kLoan + "): 'NaN' no es un numero finito", {}},
      {"InfTextInANumber", On::SQLiteOnly, "VALOR = 'inf'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.VALOR (") + kLoan + "): 'inf' no es un numero finito", {}},
      {"HugeNumber", On::SQLiteOnly, "VALOR_ALT = 1e400", File::LIB, readLedger, "",
       {"valor no valido en lib.valor_alt (", kLoan, "no es un numero finito"}},
      {"HugeNumberAsText", On::SQLiteOnly, "VALOR_P = '1e400'", File::LIB, readLedger, "",
       {"valor no valido en lib.valor_p (", kLoan}},
      {"NaNInANumber", On::PostgreSQLOnly, "VALOR = 'NaN'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.VALOR (") + kLoan + "): 'nan' no es un numero finito", {}},
      {"InfinityInANumber", On::PostgreSQLOnly, "VALOR = '-Infinity'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.VALOR (") + kLoan + "): '-inf' no es un numero finito", {}},
      {"NumberOfATableWithoutALoan", On::SQLiteOnly, "INS_DIVISOR = 'abc'", File::TNM, fetchPayrollType,
       "Valor no valido en TNM.INS_DIVISOR (CODE QUIN): 'abc' no es un numero", {}},
      {"DeductionInterest", On::SQLiteOnly, "INTEREST = 'x1'", File::PCD, fetchDeduction,
       std::string("Valor no valido en PCD.INTEREST (") + kLoan + "): 'x1' no es un numero", {}},
      {"FractionInAnInteger", On::SQLiteOnly, "PLAZO = 2.5", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.PLAZO (") + kLoan + "): '2.5' no es un numero entero", {}},
      {"TextInAnInteger", On::SQLiteOnly, "PLAZO = 'doce'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.PLAZO (") + kLoan + "): 'doce' no es un numero entero", {}},
      {"IntegerBeyondLong", On::SQLiteOnly, "INT_DAYS = 3000000000", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.INT_DAYS (") + kLoan +
           "): '3000000000' esta fuera del rango de los enteros (-2147483648 a 2147483647)",
       {}},
      {"February30", On::SQLiteOnly, "F_INICIO = '2021-02-30'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_INICIO (") + kLoan + "): '2021-02-30' no es una fecha valida", {}},
      {"ZeroDate", On::SQLiteOnly, "F_INICIO = '0000-00-00'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_INICIO (") + kLoan + "): '0000-00-00' no es una fecha valida", {}},
      {"JunkDate", On::SQLiteOnly, "FECHA = 'pronto'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan + "): 'pronto' no es una fecha valida", {}},
      {"NumberInADate", On::SQLiteOnly, "FECHA = 20210115", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan + "): '20210115' no es una fecha valida", {}},
      {"DateWithJunkAfterIt", On::SQLiteOnly, "F_APROBADO = '2021-01-05x'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_APROBADO (") + kLoan + "): '2021-01-05x' no es una fecha valida", {}},
      {"InfiniteDate", On::PostgreSQLOnly, "F_INICIO = 'infinity'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_INICIO (") + kLoan + "): no es una fecha valida", {}},
      {"DateBeforeChrist", On::PostgreSQLOnly, "FECHA = '0044-03-15 BC'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan +
           "): esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)",
       {}},
      {"DateBeforeTheCalendar", On::Both, "F_INICIAL = '1899-12-31'", File::CPR, readCalendar,
       "", {"valor no valido en cpr.f_inicial (tipo_nom quin, clase_nom 01, ano 2021, mes 01, periodo 1): ",
            "esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)"}},
      {"DateAfterTheCalendar", On::Both, "F_PRESTAMO = '2200-01-01'", File::MSP, fetchLoan,
       "", {"valor no valido en msp.f_prestamo (", "esta fuera de las fechas admitidas"}},
  };
  return cases;
}

std::string tableName(File file) {
  switch (file) {
    case File::MSP: return "MSP";
    case File::TNM: return "TNM";
    case File::LIB: return "LIB";
    case File::CPR: return "CPR";
    case File::PCD: return "PCD";
    default: return "?";
  }
}

TEST_P(DamagedDatabase, AValueItsColumnCannotHoldIsRefusedNamingTableColumnLoanAndValue) {
  for (const BadValue& c : badValues()) {
    if (!runsOn(c.on, GetParam())) continue;
    SCOPED_TRACE(c.name);
    TestDatabase db(GetParam());
    fillLoan();
    executeSql("UPDATE " + tableName(c.file) + " SET " + c.update);
    const data::Outcome read = c.read();
    EXPECT_EQ(read.status, data::Status::Failed) << read.message;
    if (!c.message.empty()) {
      EXPECT_EQ(read.message, c.message);
    }
    for (const std::string& piece : c.says) EXPECT_NE(lower(read.message).find(lower(piece)), std::string::npos) << read.message;
  }
}

TEST_P(DamagedDatabase, ARefusedValueLeavesTheBufferAsItWas) {
  TestDatabase db(GetParam());
  fillLoan();
  executeSql("UPDATE MSP SET I = 'NaN'");  // both engines hold it
  ASSERT_TRUE(fetchLoan().failed());
  EXPECT_EQ(payroll::MSP.DESCRIPCION.str(), "marker");
  EXPECT_TRUE(payroll::MSP.F_INICIO.empty());
  EXPECT_EQ(double(payroll::MSP.VALOR), 0.0);
}

// What a column may hold up to its edges still reads, and empty values
// read as blank, zero or no date.
TEST_P(DamagedDatabase, ValuesAtTheEdgesAndEmptyValuesStillRead) {
  struct Edge { const char* name; On on; const char* update; std::function<void()> check; };
  using payroll::MSP;
  const Edge edges[] = {
      {"FirstDay", On::Both, "F_INICIO = '1900-01-01'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(1, 1, 1900)); }},
      {"LastDay", On::Both, "F_INICIO = '2199-12-31'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(12, 31, 2199)); }},
      {"DateWithTime", On::SQLiteOnly, "F_INICIO = '2021-01-15 10:30:00'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(1, 15, 2021)); }},
      {"NullDate", On::Both, "F_INICIO = NULL", [] { EXPECT_TRUE(MSP.F_INICIO.empty()); }},
      {"EmptyTextDate", On::SQLiteOnly, "F_INICIO = ''", [] { EXPECT_TRUE(MSP.F_INICIO.empty()); }},
      {"LargestLong", On::Both, "PLAZO = 2147483647", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 2147483647); }},
      {"SmallestLong", On::Both, "PLAZO = -2147483648", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), -2147483647 - 1); }},
      {"WholeNumberAsReal", On::SQLiteOnly, "PLAZO = 24.0", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 24); }},
      {"NumberAsText", On::SQLiteOnly, "PLAZO = ' 24 '", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 24); }},
      {"LargestDouble", On::Both, "VALOR = 1.7976931348623157e308", [] { EXPECT_EQ(double(MSP.VALOR), 1.7976931348623157e308); }},
      {"TinyDouble", On::Both, "VALOR = 4.9e-324", [] { EXPECT_GT(double(MSP.VALOR), 0.0); }},
      {"NullNumber", On::Both, "VALOR = NULL", [] { EXPECT_EQ(double(MSP.VALOR), 0.0); }},
  };
  for (const Edge& e : edges) {
    if (!runsOn(e.on, GetParam())) continue;
    SCOPED_TRACE(e.name);
    TestDatabase db(GetParam());
    fillLoan();
    executeSql(std::string("UPDATE MSP SET ") + e.update);
    const data::Outcome read = fetchLoan();
    ASSERT_TRUE(read.ok()) << read.message;
    e.check();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DamagedDatabase, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         lnstm::test::engineName);

// With standard_conforming_strings off for the database, a backslash in a
// key is still a plain character: the key is found, both by a bound
// parameter and by a literal of FNSQLFMT, and the server warns of nothing.
TEST(PostgresSettings, BackslashKeysAreFoundWithStandardConformingStringsOffOnTheServer) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  TestDatabase db(Engine::PostgreSQL);
  const std::string name = db.target().substr(db.target().find("@/") + 2, db.target().find('?') - db.target().find("@/") - 2);
  executeSql("ALTER DATABASE " + name + " SET standard_conforming_strings = off");
  executeSql("ALTER DATABASE " + name + " SET escape_string_warning = on");
  data::open(db.target());  // a new connection takes the database's settings

  testing::internal::CaptureStderr();
  data::clear(File::LIB);
  payroll::LIB.EMPLEADO = "a\\b";
  payroll::LIB.N_PRESTAMO = "L\\'1";
  payroll::LIB.ESTADO = "A";
  const data::Outcome written = data::insert(File::LIB);
  data::clear(File::CPT);
  payroll::CPT.CODE = "K\\1";
  payroll::CPT.DESCRIPCION = "Con barra";
  const data::Outcome conceptWritten = data::insert(File::CPT);

  data::clear(File::CPT);
  payroll::CPT.CODE = "K\\1";
  const data::Outcome fetched = data::fetch(Key::CPTLLAVE);
  const data::Outcome set = data::setSql(File::LIB, "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " +
                                                        payroll::FNSQLFMT("a\\b") + " AND  LIB.N_PRESTAMO = " +
                                                        payroll::FNSQLFMT("L\\'1") + " ORDER BY LIB.FECHA");
  data::clear(File::LIB);
  const data::Outcome row = data::next(File::LIB);
  const std::string warnings = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(written.ok()) << written.message;
  EXPECT_TRUE(conceptWritten.ok()) << conceptWritten.message;
  EXPECT_TRUE(fetched.ok()) << fetched.message;
  EXPECT_EQ(payroll::CPT.DESCRIPCION.str(), "Con barra");
  EXPECT_TRUE(set.ok()) << set.message;
  EXPECT_TRUE(row.ok()) << row.message;
  EXPECT_EQ(payroll::LIB.EMPLEADO.str(), "a\\b");
  EXPECT_EQ(payroll::LIB.N_PRESTAMO.str(), "L\\'1");
  EXPECT_EQ(warnings, "");
}

}  // namespace
