// The data library on a real database, the same cases on SQLite and on
// PostgreSQL: keyed fetches and their outcomes, SQL results falling on
// the record buffers, conversions at the database edge, and one
// connection and set of buffers per thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>

#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "tests/support/example_loan.h"
#include "tests/support/postgres_server.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using data::Key;
using lnstm::test::EngineTest;
using lnstm::test::executeSql;

rt::StoredDate storedDate(int year, int month, int day) {
  rt::StoredDate d;
  d.setDayNumber(rt::dayNumber(month, day, year));
  return d;
}

void put(File file) {
  const data::Outcome written = data::insert(file);
  ASSERT_TRUE(written.ok()) << written.message;
}

void putClass(const char* code, const char* description) {
  data::clear(File::CMP);
  payroll::CMP.CODE = code;
  payroll::CMP.DESCRIPCION = description;
  put(File::CMP);
}

// A loan with every kind of field set, texts with Windows-1252 letters.
payroll::MSPRecord sampleLoan() {
  data::clear(File::MSP);
  payroll::MSPRecord& m = payroll::MSP;
  m.EMPLEADO = "E100";
  m.N_PRESTAMO = "L-1";
  m.DESCRIPCION = "Pr\xE9stamo de Mu\xF1oz \x80";  // é, ñ and the euro sign
  m.F_PRESTAMO = storedDate(2020, 12, 31);
  m.F_APROBADO = storedDate(2021, 1, 4);
  m.CLASE_PRE = "PL01";
  m.F_INICIO = storedDate(2021, 2, 15);
  m.VALOR = 1234567.89;
  m.DEBT_TOTAL = 1500000.0;
  m.PAID_TOTAL = -0.5;
  m.PLAZO = 24;
  m.AMORTIZACION = -15;
  m.INT_MODE = "V";
  m.I = 24.75;
  m.NONEXEMPT = 1e-3;
  m.INT_DAYS = 15;
  m.INSTALLMENT = 150000.0;
  m.FACTOR = 0.3;
  m.DAY_BASIS = "C";
  m.FORMAPAGO = "NOM";
  return m;
}

std::string ledgerOf(const char* employee) {
  return std::string("SELECT * FROM LIB  WHERE  LIB.EMPLEADO = '") + employee +
         "' ORDER BY LIB.FECHA";
}

void putMovement(const char* employee, rt::StoredDate when, double amount) {
  data::clear(File::LIB);
  payroll::LIB.EMPLEADO = employee;
  payroll::LIB.N_PRESTAMO = "L-1";
  payroll::LIB.FECHA = when;
  payroll::LIB.VALOR = amount;
  payroll::LIB.ESTADO = "A";
  put(File::LIB);
}

std::vector<double> readAmounts(File file = File::LIB) {
  std::vector<double> amounts;
  data::Outcome row;
  while ((row = data::next(file)).ok()) amounts.push_back(payroll::LIB.VALOR);
  EXPECT_TRUE(row.missing()) << row.message;
  EXPECT_EQ(row.message, "Registro no disponible");
  return amounts;
}

class DataLibrary : public EngineTest {};

TEST_P(DataLibrary, ARecordWrittenAndFetchedByKeyComesBackByteForByte) {
  const payroll::MSPRecord written = sampleLoan();
  put(File::MSP);
  std::memset(static_cast<void*>(&payroll::MSP), 0x55, sizeof payroll::MSP);  // every field wrong
  data::clear(File::MSP);
  payroll::MSP.EMPLEADO = "E100";
  payroll::MSP.N_PRESTAMO = "L-1";
  const data::Outcome found = data::fetch(Key::MSPLLAVE);
  ASSERT_TRUE(found.ok()) << found.message;
  EXPECT_EQ(std::memcmp(&payroll::MSP, &written, sizeof written), 0);
}

TEST_P(DataLibrary, FetchTellsFoundFromMissingAndKeysIgnoreTrailingBlanks) {
  putClass("PL01  ", "Libre inversion");  // stored without the blanks

  struct Case { const char* key; bool found; };
  const Case cases[] = {{"PL01", true}, {"PL01   ", true}, {"PL0", false}, {"pl01", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    data::clear(File::CMP);
    payroll::CMP.CODE = c.key;
    payroll::CMP.DESCRIPCION = "left alone";
    const data::Outcome fetched = data::fetch(Key::CMPLLAVE);
    if (c.found) {
      EXPECT_TRUE(fetched.ok());
      EXPECT_EQ(fetched.message, "");
      EXPECT_EQ(payroll::CMP.DESCRIPCION.str(), "Libre inversion");
    } else {
      EXPECT_EQ(fetched.status, data::Status::Missing);
      EXPECT_EQ(fetched.message, "Registro no encontrado");
      EXPECT_EQ(payroll::CMP.DESCRIPCION.str(), "left alone");  // buffer as it was
    }
  }
}

TEST_P(DataLibrary, PeriodDeductionIsFoundOnlyByAllSevenKeyFields) {
  auto setKey = [] { lnstm::test::placeDeductionKey("2021", "02", "01"); };
  setKey();
  payroll::PCD.CAPITAL_GROSS = 125000.0;
  payroll::PCD.CAPITAL_OFFSET = 5000.0;
  payroll::PCD.INTEREST = 30000.0;
  put(File::PCD);

  setKey();
  const data::Outcome found = data::fetch(Key::PCDLLAVE);
  ASSERT_TRUE(found.ok()) << found.message;
  EXPECT_EQ(double(payroll::PCD.CAPITAL_GROSS), 125000.0);
  EXPECT_EQ(double(payroll::PCD.CAPITAL_OFFSET), 5000.0);
  EXPECT_EQ(double(payroll::PCD.INTEREST), 30000.0);

  // Each key field on its own makes another record.
  const std::vector<void (*)()> otherKeys = {
      [] { payroll::PCD.TIPO_NOM = "MENS"; }, [] { payroll::PCD.CLASE_NOM = "02"; },
      [] { payroll::PCD.EMPLEADO = "E101"; }, [] { payroll::PCD.N_PRESTAMO = "L-2"; },
      [] { payroll::PCD.ANO = "2022"; },      [] { payroll::PCD.MES = "03"; },
      [] { payroll::PCD.PERIODO = "02"; },
  };
  for (std::size_t i = 0; i < otherKeys.size(); ++i) {
    SCOPED_TRACE("key field " + std::to_string(i));
    setKey();
    otherKeys[i]();
    EXPECT_TRUE(data::fetch(Key::PCDLLAVE).missing());
    EXPECT_EQ(double(payroll::PCD.INTEREST), 0.0);
  }
}

TEST_P(DataLibrary, ColumnsFallOnFieldsByNameIgnoringCaseAndUnknownColumnsAreIgnored) {
  const data::Outcome set = data::setSql(
      File::LIB,
      "SELECT 'E7' AS empleado, 'L-9' AS N_Prestamo, NULL AS fecha, 'K' AS Concepto, 42.5 AS VaLoR, "
      "0 AS valor_alt, '' AS val_por, 'X' AS Estado, 'S' AS tipo, 1 AS VALOR_P, 'zz' AS no_such_field, "
      "7 AS another_one");
  ASSERT_TRUE(set.ok()) << set.message;
  data::clear(File::LIB);
  const data::Outcome row = data::next(File::LIB);
  ASSERT_TRUE(row.ok()) << row.message;
  EXPECT_EQ(payroll::LIB.EMPLEADO.str(), "E7");
  EXPECT_EQ(payroll::LIB.N_PRESTAMO.str(), "L-9");
  EXPECT_EQ(payroll::LIB.ESTADO.str(), "X");
  EXPECT_EQ(double(payroll::LIB.VALOR), 42.5);
  EXPECT_EQ(double(payroll::LIB.VALOR_P), 1.0);
  EXPECT_EQ(payroll::LIB.TIPO.str(), "S");
  EXPECT_TRUE(data::next(File::LIB).missing());
}

// A result that lacks a column of the record would leave that field as it
// was, which reads as a silently wrong value: it fails instead.
TEST_P(DataLibrary, AResultWithoutAColumnOfTheRecordFailsNamingTheTableAndColumn) {
  const data::Outcome set = data::setSql(File::LIB, "SELECT 'E7' AS empleado, 'X' AS Estado, 42.5 AS VaLoR");
  ASSERT_TRUE(set.ok()) << set.message;  // the statement itself is sound
  data::clear(File::LIB);
  payroll::LIB.TIPO = "S";
  const data::Outcome row = data::next(File::LIB);
  EXPECT_TRUE(row.failed());
  EXPECT_EQ(row.message, "La tabla LIB de la base de datos no tiene la columna N_PRESTAMO");
  EXPECT_EQ(payroll::LIB.EMPLEADO.str(), "");  // the buffer as it was
  EXPECT_EQ(payroll::LIB.TIPO.str(), "S");
  EXPECT_TRUE(data::next(File::LIB).missing());  // the result is gone
}

TEST_P(DataLibrary, FetchWorksOnATableWithColumnsTheRecordDoesNotHave) {
  executeSql("ALTER TABLE CPT ADD COLUMN NOTA TEXT");
  executeSql("INSERT INTO CPT (CODE, DESCRIPCION, NOTA) VALUES ('K100', 'Capital', 'extra')");
  data::clear(File::CPT);
  payroll::CPT.CODE = "K100";
  const data::Outcome found = data::fetch(Key::CPTLLAVE);
  ASSERT_TRUE(found.ok()) << found.message;
  EXPECT_EQ(payroll::CPT.DESCRIPCION.str(), "Capital");
}

TEST_P(DataLibrary, NullColumnsReadAsBlankOrZero) {
  executeSql("INSERT INTO LIB (EMPLEADO) VALUES ('E1')");
  std::memset(static_cast<void*>(&payroll::LIB), 'x', sizeof payroll::LIB);
  ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
  const data::Outcome row = data::next(File::LIB);
  ASSERT_TRUE(row.ok()) << row.message;
  EXPECT_EQ(payroll::LIB.EMPLEADO.str(), "E1");
  EXPECT_EQ(payroll::LIB.N_PRESTAMO.str(), "");
  EXPECT_EQ(payroll::LIB.CONCEPTO.str(), "");
  EXPECT_EQ(payroll::LIB.FECHA.dayNumber(), rt::kNoDate);
  EXPECT_EQ(double(payroll::LIB.VALOR), 0.0);
  EXPECT_EQ(double(payroll::LIB.VALOR_ALT), 0.0);
  EXPECT_EQ(double(payroll::LIB.VALOR_P), 0.0);
}

TEST_P(DataLibrary, ALongerTextIsCutToItsFieldInWindows1252Characters) {
  // 45 characters, in ASCII alone or with two of them two bytes long in
  // UTF-8: the field keeps 40.
  const struct {
    const char* code;
    std::string utf8;
  } cases[] = {
      {"S300", "Seguro de vida deudores del cr\u00E9dito ba\u00F1o 12345"},
      {"S301", "Seguro de vida deudores del credito bano 12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    executeSql(std::string("INSERT INTO CPT (CODE, DESCRIPCION) VALUES ('") + c.code + "', '" + c.utf8 + "')");
    data::clear(File::CPT);
    payroll::CPT.CODE = c.code;
    const data::Outcome found = data::fetch(Key::CPTLLAVE);
    ASSERT_TRUE(found.ok()) << found.message;
    EXPECT_EQ(payroll::CPT.DESCRIPCION.view(), rt::fromUtf8(c.utf8).substr(0, 40));
    EXPECT_EQ(payroll::CPT.DESCRIPCION.data[40], '\0');
  }
}

TEST_P(DataLibrary, DatesReadFromDateColumnsAndOrderAsDates) {
  const char* dates[] = {"2022-01-05", "2021-12-01", "2021-02-01"};
  for (const char* d : dates)
    executeSql(std::string("INSERT INTO LIB (EMPLEADO, FECHA) VALUES ('E1', '") + d + "')");
  ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
  std::vector<rt::DayNumber> read;
  while (data::next(File::LIB).ok()) read.push_back(payroll::LIB.FECHA.dayNumber());
  const std::vector<rt::DayNumber> expected = {rt::dayNumber(2, 1, 2021), rt::dayNumber(12, 1, 2021),
                                               rt::dayNumber(1, 5, 2022)};
  EXPECT_EQ(read, expected);
}

TEST_P(DataLibrary, ANewStatementReplacesTheEarlierResultAndTheSameTextRunsAgain) {
  putMovement("E1", storedDate(2021, 1, 15), 1.0);
  putMovement("E1", storedDate(2021, 1, 31), 2.0);
  putMovement("E2", storedDate(2021, 1, 15), 9.0);

  ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
  ASSERT_TRUE(data::next(File::LIB).ok());
  const data::Outcome replaced = data::setSql(File::LIB, ledgerOf("E2") + "     ");  // trailing blanks are not part of it
  EXPECT_TRUE(replaced.ok()) << replaced.message;
  EXPECT_EQ(readAmounts(), std::vector<double>{9.0});

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
    EXPECT_EQ(readAmounts(), (std::vector<double>{1.0, 2.0}));  // read to the end
    EXPECT_TRUE(data::next(File::LIB).missing());                 // and it stays there
  }
}

TEST_P(DataLibrary, KeyedFetchesAndOtherResultsDoNotCutAResultShort) {
  putClass("PL01", "Libre inversion");
  for (int day = 1; day <= 3; ++day) putMovement("E1", storedDate(2021, 3, day), day);
  executeSql("INSERT INTO CPR (TIPO_NOM, Ano) VALUES ('QUIN', '2021')");

  ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
  std::vector<double> amounts;
  while (data::next(File::LIB).ok()) {
    amounts.push_back(payroll::LIB.VALOR);
    data::clear(File::CMP);
    payroll::CMP.CODE = "PL01";
    EXPECT_TRUE(data::fetch(Key::CMPLLAVE).ok());
    EXPECT_TRUE(data::setSql(File::CPR, "SELECT * FROM CPR").ok());
    EXPECT_TRUE(data::next(File::CPR).ok());
    EXPECT_EQ(data::records(File::MSP).count, 0);
  }
  EXPECT_EQ(amounts, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_P(DataLibrary, ARefusedStatementFailsWithTheSourcesMessageOnOneLine) {
  putMovement("E1", storedDate(2021, 1, 15), 1.0);
  ASSERT_TRUE(data::setSql(File::LIB, ledgerOf("E1")).ok());
  ASSERT_TRUE(data::next(File::LIB).ok());

  const data::Outcome refused = data::setSql(File::LIB, "SELECT * FROM NO_SUCH_TABLE");
  EXPECT_TRUE(refused.failed());
  EXPECT_TRUE(refused.message.starts_with("Error en la sentencia SQL ")) << refused.message;
  EXPECT_NE(QString::fromStdString(refused.message).toLower().indexOf("no_such_table"), -1) << refused.message;
  EXPECT_EQ(refused.message.find('\n'), std::string::npos) << refused.message;
  // The earlier result is gone too; what the user may go on to read is
  // the end of the rows, not a failure.
  EXPECT_TRUE(data::next(File::LIB).missing());

  const data::Outcome again = data::setSql(File::LIB, ledgerOf("E1"));
  EXPECT_TRUE(again.ok());
  EXPECT_EQ(again.message, "");
  EXPECT_EQ(readAmounts(), std::vector<double>{1.0});
}

TEST_P(DataLibrary, RecordsCountsAndADuplicateKeyIsRefused) {
  EXPECT_EQ(data::records(File::MSP).count, 0);
  sampleLoan();
  put(File::MSP);
  payroll::MSP.N_PRESTAMO = "L-2";
  put(File::MSP);
  EXPECT_EQ(data::records(File::MSP).count, 2);

  const data::Outcome duplicate = data::insert(File::MSP);
  EXPECT_TRUE(duplicate.failed());
  EXPECT_TRUE(duplicate.message.starts_with("Error de acceso a la base de datos en la tabla MSP: "))
      << duplicate.message;
  const data::RecordCount loans = data::records(File::MSP);
  EXPECT_TRUE(loans.outcome.ok());
  EXPECT_EQ(loans.count, 2);

  data::createSchema();  // again: tables and rows stay
  EXPECT_EQ(data::records(File::MSP).count, 2);
}

TEST_P(DataLibrary, EachThreadHasItsOwnConnectionAndBuffers) {
  putClass("A", "Clase A");
  putClass("B", "Clase B");
  const std::string target = database().target();
  const int before = int(QSqlDatabase::connectionNames().size());

  std::latch ready(2);
  auto work = [&](const char* code, std::string* seen, std::string* error) {
    try {
      data::open(target);
      ready.arrive_and_wait();
      for (int i = 0; i < 50; ++i) {
        data::clear(File::CMP);
        payroll::CMP.CODE = code;
        const data::Outcome found = data::fetch(Key::CMPLLAVE);
        if (!found.ok()) throw std::runtime_error(found.message);
        if (payroll::CMP.DESCRIPCION.str() != std::string("Clase ") + code)
          throw std::runtime_error("foreign record " + payroll::CMP.DESCRIPCION.str());
      }
      *seen = payroll::CMP.DESCRIPCION.str();
    } catch (const std::exception& e) {
      ready.count_down();  // harmless once arrived; unblocks the other if not
      *error = e.what();
    }
    // No close(): the connection goes with the thread.
  };
  std::string seenA, seenB, errorA, errorB;
  std::thread a(work, "A", &seenA, &errorA);
  std::thread b(work, "B", &seenB, &errorB);
  a.join();
  b.join();
  EXPECT_EQ(errorA, "");
  EXPECT_EQ(errorB, "");
  EXPECT_EQ(seenA, "Clase A");
  EXPECT_EQ(seenB, "Clase B");
  EXPECT_EQ(payroll::CMP.CODE.str(), "B");  // this thread's buffer: the last put
  EXPECT_EQ(int(QSqlDatabase::connectionNames().size()), before);
}

LNSTM_ENGINE_TESTS(DataLibrary);

TEST(DataLibraryOpen, RefusesAddressesWithPasswordsAndExplainsFailures) {
  QTemporaryDir dir;
  const std::string notADatabase = dir.filePath("garbage.sqlite").toStdString();
  {
    std::ofstream(notADatabase) << "this is not a database file, not at all, no";
  }
  struct Case { std::string target; const char* says; };
  const Case cases[] = {
      {"postgresql://clerk:s3cr3t@localhost/payroll", "contrasena"},
      // The ':' percent-encoded into the user name: still a password.
      {"postgresql://clerk%3As3cr3t@localhost/payroll", "contrasena"},
      {"postgresql://clerk%3as3cr3t@localhost:5432/payroll?host=/tmp", "contrasena"},
      {"postgresql://s3cr3t:@localhost/payroll", "contrasena"},
      {"postgresql://clerk@localhost/payroll?password=s3cr3t", "contrasena"},
      {"postgresql://clerk@localhost/payroll?sslkey=s3cr3t", "no admitido"},
      {"postgresql://clerk@localhost/", "nombre de la base"},
      {"postgresql://clerk@localhost:99999/payroll", "no valida"},
      {dir.filePath("no/such/folder/payroll.sqlite").toStdString(), "No se puede abrir"},
      {notADatabase, "No se puede abrir"},
      {"", "No se indico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    try {
      data::open(c.target);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
      EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
    }
    EXPECT_FALSE(data::isOpen());
    EXPECT_EQ(data::engine(), data::Engine::None);
  }
}

TEST(DataLibraryOpen, WithoutAConnectionOperationsFail) {
  data::close();
  const data::Outcome fetched = data::fetch(Key::CMPLLAVE);
  EXPECT_TRUE(fetched.failed());
  EXPECT_EQ(fetched.message, "Base de datos no abierta");
  EXPECT_TRUE(data::setSql(File::LIB, "SELECT * FROM LIB").failed());
  EXPECT_TRUE(data::next(File::LIB).missing());  // no result to read
  EXPECT_TRUE(data::records(File::MSP).outcome.failed());
  EXPECT_TRUE(data::insert(File::MSP).failed());
}

// The address form of a server elsewhere: host and port over TCP.
TEST(DataLibraryOpen, ReachesAPostgreSQLServerByHostAndPort) {
  if (lnstm::test::postgresSkipped()) GTEST_SKIP() << "PostgreSQL cases skipped (LNSTM_SKIP_POSTGRES=1)";
  lnstm::test::PostgresServer server(lnstm::test::PostgresServer::Listen::AlsoLoopbackTcp);
  server.createDatabase("remota");
  data::open(server.tcpUrl("remota"));
  EXPECT_EQ(data::engine(), data::Engine::PostgreSQL);
  data::createSchema();
  data::clear(File::CMP);
  payroll::CMP.CODE = "T1";
  payroll::CMP.DESCRIPCION = rt::fromUtf8("Clase por TCP, año");
  ASSERT_TRUE(data::insert(File::CMP).ok());
  data::clear(File::CMP);
  payroll::CMP.CODE = "T1";
  EXPECT_TRUE(data::fetch(Key::CMPLLAVE).ok());
  EXPECT_EQ(rt::toUtf8(payroll::CMP.DESCRIPCION.view()), "Clase por TCP, año");
  data::close();
}

}  // namespace
