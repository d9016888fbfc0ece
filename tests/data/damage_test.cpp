// A damaged database against the data library, on every backend (SQLite,
// PostgreSQL and MariaDB, natively and through ODBC), as far as each
// engine can hold the damage:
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
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/utility/utility_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "payroll/data/connection.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/postgres_server.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::Engine;
using data::File;
using data::Key;
using lnstm::test::Backend;
using lnstm::test::executeSql;
using lnstm::test::insertRecord;
using lnstm::test::TestDatabase;

// The backends on which a case runs: those whose engine can hold the
// damage, and whose driver hands it on as the engine holds it.
using On = std::vector<Backend>;
const On kEvery(std::begin(lnstm::test::kAllBackends), std::end(lnstm::test::kAllBackends));
const On kServers = {Backend::PostgreSQL, Backend::MariaDB, Backend::PostgreSQLOdbc, Backend::MariaDBOdbc};
const On kSQLite = {Backend::SQLite, Backend::SQLiteOdbc};
const On kPostgreSQL = {Backend::PostgreSQL, Backend::PostgreSQLOdbc};
const On kMariaDB = {Backend::MariaDB, Backend::MariaDBOdbc};
// What the ODBC drivers do not hand on as the engine holds it: the SQLite
// driver converts a column's text to the column's declared number type
// itself ('abc' in a number reads as 0, 2.5 in an INTEGER as 2), reads
// numbers through 15 significant digits (the largest double reads as
// infinity), and does not notice the file overwritten under it. Those
// cases run natively only. (Dates are read as their texts through ODBC,
// so a date a driver could not convert is judged as natively.)
const On kSQLiteNative = {Backend::SQLite};
const On kAllButSQLiteOdbc = {Backend::SQLite, Backend::PostgreSQL, Backend::MariaDB, Backend::PostgreSQLOdbc,
                              Backend::MariaDBOdbc};

bool runsOn(const On& on, Backend backend) { return std::ranges::find(on, backend) != on.end(); }

// The example loan with a record in every file the statement reads.
void fillLoan() {
  namespace ex = lnstm::test;
  ex::insertIntoDatabase(ex::exampleLoan());
  data::clear(File::CPT);
  payroll::CPT.CODE = "K100";
  payroll::CPT.DESCRIPCION = "Capital";
  insertRecord(File::CPT);
  ex::addMovement({.date = rt::dayNumber(1, 15, 2021), .valor = 5000.0});
  ex::addPeriod("2021", "01", "1", rt::dayNumber(1, 1, 2021), rt::dayNumber(1, 15, 2021));
  ex::addDeduction({.year = "2021", .month = "01", .period = "1", .gross = 90000.0, .interest = 10000.0});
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
  lnstm::test::placeDeductionKey("2021", "01", "1");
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

// A user that may read every table but the ones named, for the revoked
// privileges; this thread's connection is then opened as that user, by
// the same path.
void reconnectWithout(const TestDatabase& db, const std::vector<std::string>& tables) {
  static std::atomic<int> counter{0};
  const std::string user = "clerk_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  if (db.engine() == Engine::PostgreSQL) {
    executeSql("CREATE ROLE " + user + " LOGIN");
    executeSql("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + user);
    for (const std::string& t : tables) executeSql("REVOKE SELECT ON " + t + " FROM " + user);
  } else {
    // MariaDB grants table by table: every table but the ones named.
    executeSql("CREATE USER '" + user + "'@'localhost'");
    for (const char* t : {"MSP", "EMP", "CMP", "TNM", "FPF", "CPT", "LIB", "CPR", "PCD", "MAM"})
      if (std::ranges::find(tables, std::string(t)) == tables.end())
        executeSql("GRANT SELECT ON " + db.name() + "." + t + " TO '" + user + "'@'localhost'");
  }
  data::open(lnstm::test::addressAs(db, user));
}

// The connection to the server goes away under the data library: the
// server ends this connection (PostgreSQL: its backend; MariaDB: its
// thread, killed from another session).
void loseConnection(const TestDatabase& db) {
  if (db.engine() == Engine::MySQL) {
    QSqlQuery id(data::detail::database());
    if (!id.exec("SELECT CONNECTION_ID()") || !id.next()) throw std::runtime_error("no connection id");
    lnstm::test::sharedMariaDbServer().sql("KILL " + id.value(0).toString().toStdString());
    return;
  }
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
      {"DroppedTablePCD", kEvery, [](const TestDatabase&) { executeSql("DROP TABLE PCD"); }, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "pcd"}},
      {"DroppedTableCPT", kEvery, [](const TestDatabase&) { executeSql("DROP TABLE CPT"); }, fetchConcept,
       {"error de acceso a la base de datos en la tabla cpt: ", "cpt"}},
      {"DroppedColumnLIBVALOR", kEvery, [](const TestDatabase&) { executeSql("ALTER TABLE LIB DROP COLUMN VALOR"); },
       readLedger, {"la tabla lib de la base de datos no tiene la columna valor"}},
      {"DroppedColumnMSPFINICIO", kEvery,
       [](const TestDatabase&) { executeSql("ALTER TABLE MSP DROP COLUMN F_INICIO"); }, fetchLoan,
       {"la tabla msp de la base de datos no tiene la columna f_inicio"}},
      {"DroppedColumnPCDINTEREST", kEvery,
       [](const TestDatabase&) { executeSql("ALTER TABLE PCD DROP COLUMN INTEREST"); }, fetchDeduction,
       {"la tabla pcd de la base de datos no tiene la columna interest"}},
      {"DroppedColumnCPRFFINAL", kEvery,
       [](const TestDatabase&) { executeSql("ALTER TABLE CPR DROP COLUMN F_FINAL"); }, readCalendar,
       {"la tabla cpr de la base de datos no tiene la columna f_final"}},
      {"RevokedSelectOnPCD", kPostgreSQL, [](const TestDatabase& db) { reconnectWithout(db, {"PCD"}); },
       fetchDeduction, {"en la tabla pcd: ", "permission denied", "pcd"}},
      {"RevokedSelectOnCPT", kPostgreSQL, [](const TestDatabase& db) { reconnectWithout(db, {"CPT"}); },
       fetchConcept, {"en la tabla cpt: ", "permission denied", "cpt"}},
      {"RevokedSelectOnPCDMariaDB", kMariaDB, [](const TestDatabase& db) { reconnectWithout(db, {"PCD"}); },
       fetchDeduction, {"en la tabla pcd: ", "select command denied", "pcd"}},
      {"RevokedSelectOnCPTMariaDB", kMariaDB, [](const TestDatabase& db) { reconnectWithout(db, {"CPT"}); },
       fetchConcept, {"en la tabla cpt: ", "select command denied", "cpt"}},
      {"ConnectionLost", kServers, loseConnection, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "se perdio la conexion"}},
      {"DamagedFile", kSQLiteNative, damageFile, fetchDeduction,
       {"error de acceso a la base de datos en la tabla pcd: ", "not a database"}},
  };
  return cases;
}

class DamagedDatabase : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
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

// A damage met in the middle of a result (the file overwritten after its
// first pages while the rows are read) ends the reading at the row that
// meets it, as a failure of the table with SQLite's reason in the words
// Qt's driver reports it, never as the end of the rows.
TEST_P(DamagedDatabase, ADamageMetInTheMiddleOfAResultEndsItWithSqlitesReason) {
  if (GetParam() != Backend::SQLite) GTEST_SKIP() << "a file overwritten under an open SQLite connection";
  TestDatabase db(GetParam());
  fillLoan();
  for (int i = 0; i < 11; ++i) executeSql("INSERT INTO LIB SELECT * FROM LIB");
  // The pages after the first are read from the file as the rows go, not
  // from the connection's cache.
  executeSql("PRAGMA cache_size = 1");
  ASSERT_TRUE(data::setSql(File::LIB, "SELECT * FROM LIB").ok());
  ASSERT_TRUE(data::next(File::LIB).ok());
  {
    std::fstream file(db.target(), std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    ASSERT_GT(size, 16384);
    file.seekp(8192);
    file << std::string(static_cast<std::size_t>(size - 8192), '\x5A');
  }
  data::Outcome read;
  int rows = 1;
  while ((read = data::next(File::LIB)).ok()) ++rows;
  EXPECT_LT(rows, 2048);
  EXPECT_EQ(read.status, data::Status::Failed) << read.message;
  // The same read through Qt's driver meets the same damage (at its first
  // row or a later one).
  QSqlQuery qt(data::detail::database());
  if (qt.exec(QStringLiteral("SELECT * FROM LIB")))
    while (qt.next()) {
    }
  ASSERT_TRUE(qt.lastError().isValid());
  EXPECT_EQ(qt.lastError().type(), QSqlError::ConnectionError);
  EXPECT_EQ(read.message, "Error de acceso a la base de datos en la tabla LIB: " +
                              qt.lastError().databaseText().trimmed().toStdString());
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
// it is given; the typed columns of PostgreSQL and MariaDB hold only some
// of the cases.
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
      {"TextInANumber", kSQLiteNative, "VALOR = 'abc'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.VALOR (") + kLoan + "): 'abc' no es un numero", {}},
      {"NaNTextInANumber", kSQLiteNative, "I = 'NaN'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.I (") + kLoan + "): 'NaN' no es un numero finito", {}},
      {"InfTextInANumber", kSQLite, "VALOR = 'inf'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.VALOR (") + kLoan + "): 'inf' no es un numero finito", {}},
      {"HugeNumber", kSQLite, "VALOR_ALT = 1e400", File::LIB, readLedger, "",
       {"valor no valido en lib.valor_alt (", kLoan, "no es un numero finito"}},
      {"HugeNumberAsText", kSQLite, "VALOR_P = '1e400'", File::LIB, readLedger, "",
       {"valor no valido en lib.valor_p (", kLoan}},
      {"NaNInANumber", kPostgreSQL, "VALOR = 'NaN'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.VALOR (") + kLoan + "): 'nan' no es un numero finito", {}},
      {"InfinityInANumber", kPostgreSQL, "VALOR = '-Infinity'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.VALOR (") + kLoan + "): '-inf' no es un numero finito", {}},
      {"NumberOfATableWithoutALoan", kSQLiteNative, "INS_DIVISOR = 'abc'", File::TNM, fetchPayrollType,
       "Valor no valido en TNM.INS_DIVISOR (CODE QUIN): 'abc' no es un numero", {}},
      {"DeductionInterest", kSQLiteNative, "INTEREST = 'x1'", File::PCD, fetchDeduction,
       std::string("Valor no valido en PCD.INTEREST (") + kLoan + "): 'x1' no es un numero", {}},
      {"FractionInAnInteger", kSQLiteNative, "PLAZO = 2.5", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.PLAZO (") + kLoan + "): '2.5' no es un numero entero", {}},
      {"TextInAnInteger", kSQLiteNative, "PLAZO = 'doce'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.PLAZO (") + kLoan + "): 'doce' no es un numero entero", {}},
      {"IntegerBeyondLong", kSQLiteNative, "INT_DAYS = 3000000000", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.INT_DAYS (") + kLoan +
           "): '3000000000' esta fuera del rango de los enteros (-2147483648 a 2147483647)",
       {}},
      {"February30", kSQLite, "F_INICIO = '2021-02-30'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_INICIO (") + kLoan + "): '2021-02-30' no es una fecha valida", {}},
      {"ZeroDate", kSQLite, "F_INICIO = '0000-00-00'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_INICIO (") + kLoan + "): '0000-00-00' no es una fecha valida", {}},
      {"JunkDate", kSQLite, "FECHA = 'pronto'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan + "): 'pronto' no es una fecha valida", {}},
      {"NumberInADate", kSQLite, "FECHA = 20210115", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan + "): '20210115' no es una fecha valida", {}},
      {"DateWithJunkAfterIt", kSQLite, "F_APROBADO = '2021-01-05x'", File::MSP, fetchLoan,
       std::string("Valor no valido en MSP.F_APROBADO (") + kLoan + "): '2021-01-05x' no es una fecha valida", {}},
      {"InfiniteDate", kPostgreSQL, "F_INICIO = 'infinity'", File::MSP, fetchLoan, "",
       {"valor no valido en msp.f_inicio (", kLoan, "no es una fecha valida"}},
      // The PostgreSQL ODBC driver drops the era: the date reads as 44 AD.
      {"DateBeforeChrist", kPostgreSQL, "FECHA = '0044-03-15 BC'", File::LIB, readLedger, "",
       {std::string("Valor no valido en LIB.FECHA (") + kLoan + "): ",
        "esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)"}},
      // MariaDB's DATE holds a zero date and a day zero (the default SQL
      // mode refuses neither) and years before 1000.
      {"ZeroDateOnMariaDB", kMariaDB, "F_INICIO = '0000-00-00'", File::MSP, fetchLoan, "",
       {"valor no valido en msp.f_inicio (", kLoan, "no es una fecha valida"}},
      {"DayZeroOnMariaDB", kMariaDB, "F_APROBADO = '2021-02-00'", File::MSP, fetchLoan, "",
       {"valor no valido en msp.f_aprobado (", kLoan, "no es una fecha valida"}},
      {"YearFortyFourOnMariaDB", kMariaDB, "FECHA = '0044-03-15'", File::LIB, readLedger,
       std::string("Valor no valido en LIB.FECHA (") + kLoan +
           "): '0044-03-15' esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)",
       {}},
      {"DateBeforeTheCalendar", kEvery, "F_INICIAL = '1899-12-31'", File::CPR, readCalendar,
       "", {"valor no valido en cpr.f_inicial (tipo_nom quin, clase_nom 01, ano 2021, mes 01, periodo 1): ",
            "esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)"}},
      {"DateAfterTheCalendar", kEvery, "F_INICIO = '2200-01-01'", File::MSP, fetchLoan,
       "", {"valor no valido en msp.f_inicio (", "esta fuera de las fechas admitidas"}},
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
  // A value each engine holds and the library refuses.
  executeSql(db.engine() == Engine::MySQL ? "UPDATE MSP SET F_INICIO = '2200-01-01'" : "UPDATE MSP SET I = 'NaN'");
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
      {"FirstDay", kEvery, "F_INICIO = '1900-01-01'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(1, 1, 1900)); }},
      {"LastDay", kEvery, "F_INICIO = '2199-12-31'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(12, 31, 2199)); }},
      {"DateWithTime", kSQLite, "F_INICIO = '2021-01-15 10:30:00'", [] { EXPECT_EQ(MSP.F_INICIO.dayNumber(), rt::dayNumber(1, 15, 2021)); }},
      {"NullDate", kEvery, "F_INICIO = NULL", [] { EXPECT_TRUE(MSP.F_INICIO.empty()); }},
      {"EmptyTextDate", kSQLite, "F_INICIO = ''", [] { EXPECT_TRUE(MSP.F_INICIO.empty()); }},
      {"LargestLong", kEvery, "PLAZO = 2147483647", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 2147483647); }},
      {"SmallestLong", kEvery, "PLAZO = -2147483648", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), -2147483647 - 1); }},
      {"WholeNumberAsReal", kSQLite, "PLAZO = 24.0", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 24); }},
      {"NumberAsText", kSQLite, "PLAZO = ' 24 '", [] { EXPECT_EQ(std::int32_t(MSP.PLAZO), 24); }},
      {"LargestDouble", kAllButSQLiteOdbc, "VALOR = 1.7976931348623157e308", [] { EXPECT_EQ(double(MSP.VALOR), 1.7976931348623157e308); }},
      {"TinyDouble", kEvery, "VALOR = 4.9e-324", [] { EXPECT_GT(double(MSP.VALOR), 0.0); }},
      {"NullNumber", kEvery, "VALOR = NULL", [] { EXPECT_EQ(double(MSP.VALOR), 0.0); }},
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

INSTANTIATE_TEST_SUITE_P(Engines, DamagedDatabase, ::testing::ValuesIn(lnstm::test::kAllBackends),
                         lnstm::test::backendParamName);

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
