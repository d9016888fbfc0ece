// Values read whole and judged alike on every backend (SQLite, PostgreSQL
// and MariaDB, natively and through ODBC): a text with accents comes back
// whole in every text column, a NUL inside a text is refused instead of
// cutting it, a date that is only printed may lie outside the range of the
// schedule's keys while one that becomes a key may not, the values of
// PostgreSQL's rows read through libpq and of MariaDB's rows read from
// the server's texts land as Qt's driver would have them land, and a
// connection whose driver would hand its texts on in another character
// set is refused when it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "payroll/data/connection.h"
#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"
#include "payroll/data/record_io.h"
#include "payroll/utility/utility_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::Engine;
using data::File;
using data::Key;
using data::detail::Field;
using data::detail::FieldKind;
using data::detail::Table;
using lnstm::test::Backend;
using lnstm::test::executeSql;

class ReadValues : public lnstm::test::EngineTest {};

// A Windows-1252 text of `chars` characters with accents all along it and
// a character with one at its end (so that no trailing blank is dropped),
// as long as the field holds.
std::string accentedText(std::size_t chars) {
  static const std::string pattern = "\xD1" "AND\xDA \xFC PR\xC9STAMO ";  // "ÑANDÚ ü PRÉSTAMO "
  std::string text;
  while (text.size() + 1 < chars) text += pattern;
  text.resize(chars - 1);
  return text + "\xFC";
}

std::string textIn(const Table& table, const Field& field) {
  const char* s = reinterpret_cast<const char*>(table.buffer() + field.offset);
  return std::string(s, ::strnlen(s, field.width));
}

// The key by which a file is fetched, if it has one.
std::optional<Key> keyOf(File file) {
  switch (file) {
    case File::MSP: return Key::MSPLLAVE;
    case File::EMP: return Key::EMPLLAVE;
    case File::CMP: return Key::CMPLLAVE;
    case File::TNM: return Key::TNMLLAVE;
    case File::FPF: return Key::FPFLLAVE;
    case File::CPT: return Key::CPTLLAVE;
    case File::PCD: return Key::PCDLLAVE;
    case File::MAM: return Key::MAMLLAVE;
    case File::LIB: case File::CPR: break;
  }
  return std::nullopt;
}

// Every text column of every table holds the longest accented text its
// field takes; read back through "SELECT *", each comes back whole, and a
// record with such keys is found by them.
TEST_P(ReadValues, AccentedTextsComeBackWholeInEveryTextColumn) {
  for (const Table& table : data::detail::allTables()) {
    SCOPED_TRACE(std::string(table.name));
    table.clearBuffer();
    for (const Field& f : table.fields)
      if (f.kind == FieldKind::Text) std::memcpy(table.buffer() + f.offset, accentedText(f.width - 1).c_str(), f.width - 1);
    lnstm::test::insertRecord(table.file);
    table.clearBuffer();
    const data::Outcome set = data::setSql(table.file, "SELECT * FROM " + std::string(table.name));
    ASSERT_TRUE(set.ok()) << set.message;
    const data::Outcome read = data::next(table.file);
    ASSERT_TRUE(read.ok()) << read.message;
    for (const Field& f : table.fields)
      if (f.kind == FieldKind::Text) {
        EXPECT_EQ(rt::toUtf8(textIn(table, f)), rt::toUtf8(accentedText(f.width - 1))) << f.name;
      }
    if (const std::optional<Key> key = keyOf(table.file)) {
      const std::vector<unsigned char> written(table.buffer(), table.buffer() + table.recordSize);
      const data::Outcome fetched = data::fetch(*key);
      ASSERT_TRUE(fetched.ok()) << fetched.message;
      EXPECT_TRUE(std::equal(written.begin(), written.end(), table.buffer()));
    }
  }
}

data::Outcome fetchExampleLoan() {
  data::clear(File::MSP);
  payroll::MSP.EMPLEADO = lnstm::test::kExampleEmployee;
  payroll::MSP.N_PRESTAMO = lnstm::test::kExampleLoanNumber;
  return data::fetch(Key::MSPLLAVE);
}

data::Outcome readExampleLedger() {
  const data::Outcome set =
      data::setSql(File::LIB, "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " + payroll::FNSQLFMT("E100") +
                                  " AND  LIB.N_PRESTAMO = " + payroll::FNSQLFMT("L-1") + " ORDER BY LIB.FECHA");
  return set.ok() ? data::next(File::LIB) : set;
}

data::Outcome readExampleCalendar() {
  const data::Outcome set = data::setSql(File::CPR, "SELECT * FROM CPR");
  return set.ok() ? data::next(File::CPR) : set;
}

void fillExampleLoan() {
  namespace ex = lnstm::test;
  ex::insertIntoDatabase(ex::exampleLoan());
  ex::addMovement({.date = ex::day(2021, 1, 15), .valor = 5000.0});
  ex::addPeriod("2021", "01", "1", ex::day(2021, 1, 1), ex::day(2021, 1, 15));
}

// A NUL stored inside a text (SQLite and MariaDB hold one; PostgreSQL's
// texts cannot) is refused, naming the column, the loan and the text.
TEST_P(ReadValues, ANulInsideATextIsRefusedNotCut) {
  if (database().engine() == Engine::PostgreSQL) GTEST_SKIP() << "PostgreSQL's texts hold no NUL";
  if (GetParam() == Backend::SQLiteOdbc)
    GTEST_SKIP() << "the SQLite ODBC driver holds its texts as C strings: it ends the text at the NUL itself";
  fillExampleLoan();
  executeSql(database().engine() == Engine::MySQL ? "UPDATE MSP SET DESCRIPCION = CONCAT('AB', CHAR(0), 'CD')"
                                                  : "UPDATE MSP SET DESCRIPCION = 'AB' || char(0) || 'CD'");
  const data::Outcome read = fetchExampleLoan();
  EXPECT_EQ(read.status, data::Status::Failed);
  EXPECT_EQ(read.message,
            "Valor no valido en MSP.DESCRIPCION (empleado E100, prestamo L-1): 'AB CD' contiene un caracter nulo");
}

// Texts whose bytes SQLite changes on the way to Qt's UTF-16 (bytes that
// are no UTF-8, an encoded surrogate, an overlong form, the noncharacters
// U+FFFE and U+FFFF) land in the buffer as Qt's driver reads them; good
// UTF-8 as it is.
TEST_P(ReadValues, TextsSqliteWouldAlterLandAsQtReadsThem) {
  if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the texts SQLite itself translates";
  struct Case {
    const char* name;
    const char* hex;  // the stored bytes
  };
  const Case cases[] = {
      {"Accented", "C391414E44C39A"},          {"LoneContinuation", "41BF42"},
      {"NoUtf8Lead", "41FF42"},                {"EncodedSurrogate", "41EDA08042"},
      {"Overlong", "41C08142"},                {"NoncharacterFFFF", "41EFBFBF42"},
      {"NoncharacterFFFE", "41EFBFBE42"},      {"BeyondUnicode", "41F490808042"},
      {"CutAtTheEnd", "41C3"},                 {"FourBytes", "41F09F988042"},
      {"ByteOrderMarkFirst", "EFBBBF4142"},
  };
  fillExampleLoan();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    executeSql(std::string("UPDATE MSP SET DESCRIPCION = CAST(X'") + c.hex + "' AS TEXT)");
    QSqlQuery qt(data::detail::database());
    ASSERT_TRUE(qt.exec(QStringLiteral("SELECT DESCRIPCION FROM MSP")) && qt.next());
    const std::string expected = rt::fromUtf8(qt.value(0).toString().toStdString());
    qt.finish();
    const data::Outcome read = fetchExampleLoan();
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(textIn(data::detail::tableOf(File::MSP), *data::detail::findField(data::detail::tableOf(File::MSP),
                                                                                   "DESCRIPCION")),
              expected);
  }
}

// The ways a date text may be written in SQLite, each read as the day it
// names or refused as no date.
TEST_P(ReadValues, DateTextsReadAsTheDayTheyName) {
  if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the date texts of SQLite";
  struct Case {
    const char* stored;
    rt::DayNumber expected;  // 0: refused as no date
  };
  const rt::DayNumber jan5 = rt::dayNumber(1, 5, 2021);
  const Case cases[] = {
      {"2021-01-05", jan5},          {" 2021-01-05 ", jan5},          {"2021-01-05 10:30:00", jan5},
      {"2021-01-05T10:30", jan5},    {"2020-02-29", rt::dayNumber(2, 29, 2020)},
      {"2021-02-29", 0},             {"2021-1-05", 0},                {"2021-01-5x", 0},
      {"2021-00-10", 0},               {"2021-01-05 25:00", 0},
  };
  fillExampleLoan();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    executeSql(std::string("UPDATE MSP SET F_APROBADO = '") + c.stored + "'");
    const data::Outcome read = fetchExampleLoan();
    if (c.expected == 0) {
      EXPECT_EQ(read.status, data::Status::Failed);
      EXPECT_NE(read.message.find(std::string("'") + c.stored + "' no es una fecha valida"), std::string::npos)
          << read.message;
    } else {
      ASSERT_TRUE(read.ok()) << read.message;
      EXPECT_EQ(payroll::MSP.F_APROBADO.dayNumber(), c.expected);
    }
  }
}

// A column of MSP given a type and a value for a case.
struct ColumnCase {
  const char* column;
  const char* type;   // the column's type for the case
  const char* value;  // an SQL expression
};

// For each case (the example loan's MSP row, `setColumn` giving the
// column its type and value): the row read by the data library and the
// row read through Qt's driver (`runQt` runs "SELECT * FROM MSP" on the
// query) and the general path (readRowValues, loadRow) have the same
// outcome, the same message, the same buffer, and the result no second
// row.
void expectEachAsQtsDriverGivesIt(std::span<const ColumnCase> cases,
                                  const std::function<void(const ColumnCase&)>& setColumn,
                                  const std::function<bool(QSqlQuery&)>& runQt) {
  fillExampleLoan();
  const Table& msp = data::detail::tableOf(File::MSP);
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.type + " " + c.value);
    setColumn(c);

    msp.clearBuffer();
    QSqlQuery qt(data::detail::database());
    ASSERT_TRUE(runQt(qt) && qt.next());
    std::vector<const Field*> columns;
    ASSERT_TRUE(data::detail::mapColumns(msp, qt, columns).ok());
    const data::Outcome throughQt = data::detail::loadRow(msp, data::detail::readRowValues(qt, columns), columns);
    const std::vector<unsigned char> expected(msp.buffer(), msp.buffer() + msp.recordSize);
    qt.finish();

    msp.clearBuffer();
    const data::Outcome set = data::setSql(File::MSP, "SELECT * FROM MSP");
    ASSERT_TRUE(set.ok()) << set.message;
    const data::Outcome read = data::next(File::MSP);
    EXPECT_EQ(read.status, throughQt.status) << read.message;
    EXPECT_EQ(read.message, throughQt.message);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), msp.buffer()));
    EXPECT_TRUE(data::next(File::MSP).missing());
    data::clear(File::MSP);
  }
}

// A value of a PostgreSQL column of a given type, read by the data
// library (through libpq, where it can) and through Qt's driver and the
// general path (readRowValues, loadRow): the same outcome, the same
// message, the same buffer, whichever way each value went.
TEST_P(ReadValues, PostgresValuesLandAsQtsDriverGivesThem) {
  if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "the rows of PostgreSQL's results";
  const ColumnCase cases[] = {
      {"DESCRIPCION", "TEXT", "'\xC3\x91" "AND\xC3\x9A pr\xC3\xA9stamo'"},
      {"DESCRIPCION", "TEXT", "E'\\uFEFFABC'"},
      {"DESCRIPCION", "TEXT", "E'A\\uFFFFB\\uFFFEC'"},
      {"DESCRIPCION", "TEXT", "E'A\\u20ACB\\u4E2DC'"},
      {"DESCRIPCION", "TEXT", "repeat('XY', 200)"},
      {"DESCRIPCION", "TEXT", "''"},
      {"DESCRIPCION", "TEXT", "NULL"},
      {"DESCRIPCION", "VARCHAR(20)", "'abc '"},
      {"DESCRIPCION", "CHAR(10)", "'abc'"},
      {"DESCRIPCION", "INTEGER", "42"},
      {"DESCRIPCION", "DOUBLE PRECISION", "1.5"},
      {"DESCRIPCION", "DATE", "'2021-01-05'"},
      {"VALOR", "DOUBLE PRECISION", "0.1"},
      {"VALOR", "DOUBLE PRECISION", "123456789.125"},
      {"VALOR", "DOUBLE PRECISION", "-0.0"},
      {"VALOR", "DOUBLE PRECISION", "1e300"},
      {"VALOR", "DOUBLE PRECISION", "5e-324"},
      {"VALOR", "DOUBLE PRECISION", "'NaN'"},
      {"VALOR", "DOUBLE PRECISION", "'Infinity'"},
      {"VALOR", "DOUBLE PRECISION", "'-Infinity'"},
      {"VALOR", "DOUBLE PRECISION", "NULL"},
      {"VALOR", "REAL", "0.1"},
      {"VALOR", "NUMERIC", "12.345678901234567890123"},
      {"VALOR", "INTEGER", "7"},
      {"VALOR", "BIGINT", "9007199254740993"},
      {"VALOR", "TEXT", "' 12.5 '"},
      {"VALOR", "TEXT", "'abc'"},
      {"PLAZO", "INTEGER", "2147483647"},
      {"PLAZO", "INTEGER", "-2147483648"},
      {"PLAZO", "INTEGER", "NULL"},
      {"PLAZO", "SMALLINT", "-5"},
      {"PLAZO", "BIGINT", "3000000000"},
      {"PLAZO", "BIGINT", "12"},
      {"PLAZO", "DOUBLE PRECISION", "24.0"},
      {"PLAZO", "DOUBLE PRECISION", "2.5"},
      {"PLAZO", "TEXT", "'24'"},
      {"PLAZO", "TEXT", "'x'"},
      {"F_APROBADO", "DATE", "'2021-01-05'"},
      {"F_APROBADO", "DATE", "'9999-12-31'"},
      {"F_APROBADO", "DATE", "'1600-12-31'"},
      {"F_APROBADO", "DATE", "'10000-01-01'"},
      {"F_APROBADO", "DATE", "'0044-03-15 BC'"},
      {"F_APROBADO", "DATE", "'infinity'"},
      {"F_APROBADO", "DATE", "NULL"},
      {"F_APROBADO", "TIMESTAMP", "'2021-01-05 10:30:00'"},
      {"F_APROBADO", "TEXT", "'2021-01-05'"},
      {"F_APROBADO", "TEXT", "'junk'"},
      {"F_INICIO", "DATE", "'1899-12-31'"},
      {"F_INICIO", "DATE", "'2199-12-31'"},
  };
  expectEachAsQtsDriverGivesIt(
      cases,
      [](const ColumnCase& c) {
        executeSql(std::string("ALTER TABLE MSP ALTER COLUMN ") + c.column + " TYPE " + c.type + " USING NULL");
        executeSql(std::string("UPDATE MSP SET ") + c.column + " = " + c.value);
      },
      [](QSqlQuery& qt) { return qt.exec(QStringLiteral("SELECT * FROM MSP")); });
}

// A row a keyed fetch passes over on PostgreSQL (a key that differs in
// case or in a trailing blank only, which a collation may call equal) is
// not the key's; the row that holds the key texts exactly is.
TEST_P(ReadValues, PostgresKeysAreComparedByTheirTexts) {
  if (GetParam() != Backend::PostgreSQL) GTEST_SKIP() << "the rows of PostgreSQL's results";
  fillExampleLoan();
  executeSql("INSERT INTO MSP (EMPLEADO, N_PRESTAMO, DESCRIPCION) SELECT 'e100', N_PRESTAMO, 'other' FROM MSP");
  executeSql("INSERT INTO MSP (EMPLEADO, N_PRESTAMO, DESCRIPCION) SELECT 'E100 ', N_PRESTAMO, 'other' FROM MSP "
             "WHERE EMPLEADO = 'E100'");
  const data::Outcome set =
      data::setSql(File::MSP, "SELECT * FROM MSP ORDER BY EMPLEADO DESC", data::RowKeys{{{"EMPLEADO", "E100"}}, {}});
  ASSERT_TRUE(set.ok()) << set.message;
  const data::Outcome read = data::next(File::MSP);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(std::string(payroll::MSP.EMPLEADO.view()), "E100");
  EXPECT_NE(payroll::MSP.DESCRIPCION.str(), "other");
  EXPECT_EQ(data::next(File::MSP).status, data::Status::Missing);
}

// The value of a MariaDB column of a given type, read by the data library
// (a file's SQL text, run unprepared, its rows read from the server's
// texts where they can be) and through Qt's driver as a prepared statement
// and the general path (readRowValues, loadRow): the same outcome, the
// same message, the same buffer.
TEST_P(ReadValues, MariadbValuesLandAsQtsDriverGivesThem) {
  if (GetParam() != Backend::MariaDB) GTEST_SKIP() << "the rows of MariaDB's results";
  const ColumnCase cases[] = {
      {"DESCRIPCION", "TEXT", "'\xC3\x91" "AND\xC3\x9A pr\xC3\xA9stamo'"},
      {"DESCRIPCION", "TEXT", "X'EFBBBF414243'"},
      {"DESCRIPCION", "TEXT", "X'41EFBFBF42EFBFBE43'"},
      {"DESCRIPCION", "TEXT", "'A\xE2\x82\xAC" "B\xE4\xB8\xAD" "C'"},
      {"DESCRIPCION", "TEXT", "REPEAT('XY', 200)"},
      {"DESCRIPCION", "TEXT", "''"},
      {"DESCRIPCION", "TEXT", "NULL"},
      {"DESCRIPCION", "TEXT", "CONCAT('AB', CHAR(0), 'CD')"},
      {"DESCRIPCION", "TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci", "'abc'"},
      {"DESCRIPCION", "BLOB", "'abc'"},
      {"DESCRIPCION", "VARCHAR(20)", "'abc '"},
      {"DESCRIPCION", "CHAR(10)", "'abc'"},
      {"DESCRIPCION", "INT", "42"},
      {"DESCRIPCION", "DOUBLE", "1.5"},
      {"DESCRIPCION", "DATE", "'2021-01-05'"},
      {"VALOR", "DOUBLE", "0.1"},
      {"VALOR", "DOUBLE", "123456789.125"},
      {"VALOR", "DOUBLE", "-0.0"},
      {"VALOR", "DOUBLE", "1e300"},
      {"VALOR", "DOUBLE", "NULL"},
      {"VALOR", "FLOAT", "0.1"},
      {"VALOR", "DECIMAL(30,20)", "12.34567890123456789012"},
      {"VALOR", "INT", "7"},
      {"VALOR", "BIGINT", "9007199254740993"},
      {"VALOR", "TEXT", "' 12.5 '"},
      {"VALOR", "TEXT", "'abc'"},
      {"PLAZO", "INT", "2147483647"},
      {"PLAZO", "INT", "-2147483648"},
      {"PLAZO", "INT", "NULL"},
      {"PLAZO", "INT UNSIGNED", "4294967295"},
      {"PLAZO", "SMALLINT", "-5"},
      {"PLAZO", "TINYINT", "5"},
      {"PLAZO", "YEAR", "2021"},
      {"PLAZO", "BIT(8)", "b'00110001'"},
      {"PLAZO", "BIGINT", "3000000000"},
      {"PLAZO", "BIGINT", "12"},
      {"PLAZO", "DOUBLE", "24.0"},
      {"PLAZO", "DOUBLE", "2.5"},
      {"PLAZO", "TEXT", "'24'"},
      {"PLAZO", "TEXT", "'x'"},
      {"F_APROBADO", "DATE", "'2021-01-05'"},
      {"F_APROBADO", "DATE", "'9999-12-31'"},
      {"F_APROBADO", "DATE", "'1600-12-31'"},
      {"F_APROBADO", "DATE", "NULL"},
      {"F_APROBADO", "DATETIME", "'2021-01-05 10:30:00'"},
      {"F_APROBADO", "TEXT", "'2021-01-05'"},
      {"F_APROBADO", "TEXT", "'junk'"},
      {"F_INICIO", "DATE", "'1899-12-31'"},
      {"F_INICIO", "DATE", "'2199-12-31'"},
  };
  expectEachAsQtsDriverGivesIt(
      cases,
      [](const ColumnCase& c) {
        executeSql(std::string("UPDATE MSP SET ") + c.column + " = NULL");
        executeSql(std::string("ALTER TABLE MSP MODIFY COLUMN ") + c.column + " " + c.type);
        executeSql(std::string("UPDATE MSP SET ") + c.column + " = " + c.value);
      },
      [](QSqlQuery& qt) { return qt.prepare(QStringLiteral("SELECT * FROM MSP")) && qt.exec(); });
}

// A double that takes all seventeen digits in exponent form comes back as
// stored: MariaDB's client, writing a prepared statement's binary double
// out as a text for Qt's driver, left its last digit off.
TEST_P(ReadValues, MariadbDoublesComeBackExactly) {
  if (GetParam() != Backend::MariaDB) GTEST_SKIP() << "the rows of MariaDB's results";
  fillExampleLoan();
  const double values[] = {-3.9822156381617225e-121, -1.7612259271238772e-306, 5.111872217130534e-12,
                           0.30000000000000004, 1234567.89};
  for (const double v : values) {
    SCOPED_TRACE(v);
    char literal[40];
    std::snprintf(literal, sizeof literal, "%.17g", v);
    executeSql(std::string("UPDATE MSP SET VALOR = ") + literal);
    ASSERT_TRUE(data::setSql(File::MSP, "SELECT * FROM MSP").ok());
    const data::Outcome read = data::next(File::MSP);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(double(payroll::MSP.VALOR), v);
  }
}

// A file's SQL text runs as one statement: a second one in it is refused
// by the server, and does not run.
TEST_P(ReadValues, AFilesSqlTextRunsOneStatementOnly) {
  if (GetParam() != Backend::MariaDB) GTEST_SKIP() << "a text run unprepared on MariaDB";
  fillExampleLoan();
  const data::Outcome set = data::setSql(File::LIB, "SELECT * FROM LIB; DELETE FROM LIB");
  EXPECT_EQ(set.status, data::Status::Failed);
  EXPECT_TRUE(set.refused) << set.message;
  ASSERT_TRUE(data::setSql(File::LIB, "SELECT * FROM LIB").ok());
  EXPECT_TRUE(data::next(File::LIB).ok());
}

// Which dates a column takes: a date only printed any day a day number
// holds, a date that becomes a key of the schedule 1900 to 2199 only.
struct DateCase {
  const char* name;
  File file;
  const char* column;
  const char* value;
  std::function<data::Outcome()> read;
  std::function<rt::DayNumber()> readBack;  // for a date taken
  rt::DayNumber expected;                   // 0: refused
  const char* says;                         // the refusal's reason
};

constexpr const char* kKeyRange = "esta fuera de las fechas admitidas (01.01.1900 a 31.12.2199)";
constexpr const char* kDayNumberRange = "esta fuera de las fechas admitidas (01.01.1601 a 31.12.9999)";

const std::vector<DateCase>& dateCases() {
  using payroll::MSP;
  static const std::vector<DateCase> cases = {
      {"ApprovalDateOfOlderDatabases", File::MSP, "F_APROBADO", "1899-12-30", fetchExampleLoan,
       [] { return MSP.F_APROBADO.dayNumber(); }, rt::dayNumber(12, 30, 1899), ""},
      {"LoanDateLongAgo", File::MSP, "F_PRESTAMO", "1601-01-01", fetchExampleLoan,
       [] { return MSP.F_PRESTAMO.dayNumber(); }, rt::dayNumber(1, 1, 1601), ""},
      {"ApprovalDateFarAhead", File::MSP, "F_APROBADO", "9999-12-31", fetchExampleLoan,
       [] { return MSP.F_APROBADO.dayNumber(); }, rt::dayNumber(12, 31, 9999), ""},
      {"PrintedDateBeforeTheDayNumbers", File::MSP, "F_APROBADO", "1600-12-31", fetchExampleLoan, {}, 0,
       kDayNumberRange},
      {"FirstInstallmentBeforeTheKeys", File::MSP, "F_INICIO", "1899-12-31", fetchExampleLoan, {}, 0, kKeyRange},
      {"FirstInstallmentAfterTheKeys", File::MSP, "F_INICIO", "2200-01-01", fetchExampleLoan, {}, 0, kKeyRange},
      {"LedgerDateBeforeTheKeys", File::LIB, "FECHA", "1899-12-30", readExampleLedger, {}, 0, kKeyRange},
      {"PeriodStartBeforeTheKeys", File::CPR, "F_INICIAL", "1899-12-31", readExampleCalendar, {}, 0, kKeyRange},
      {"PeriodEndAfterTheKeys", File::CPR, "F_FINAL", "2200-01-01", readExampleCalendar, {}, 0, kKeyRange},
  };
  return cases;
}

std::string tableName(File file) { return std::string(data::detail::tableOf(file).name); }

// A fresh database for each case.
class DateRanges : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const std::string skip = lnstm::test::skipReason(GetParam()); !skip.empty()) GTEST_SKIP() << skip;
  }
};

TEST_P(DateRanges, PrintedDatesMayBeAnyDayAndScheduleKeysOnly1900To2199) {
  for (const DateCase& c : dateCases()) {
    SCOPED_TRACE(c.name);
    const lnstm::test::TestDatabase db(GetParam());
    fillExampleLoan();
    executeSql("UPDATE " + tableName(c.file) + " SET " + c.column + " = '" + c.value + "'");
    const data::Outcome read = c.read();
    if (c.expected != 0) {
      ASSERT_TRUE(read.ok()) << read.message;
      EXPECT_EQ(c.readBack(), c.expected);
      continue;
    }
    EXPECT_EQ(read.status, data::Status::Failed);
    const std::string where = "Valor no valido en " + tableName(c.file) + "." + c.column + " (";
    EXPECT_EQ(read.message.rfind(where, 0), 0u) << read.message;
    EXPECT_NE(read.message.find(c.says), std::string::npos) << read.message;
    if (c.file != File::CPR) {
      EXPECT_NE(read.message.find("empleado E100, prestamo L-1"), std::string::npos) << read.message;
    }
  }
}

LNSTM_ENGINE_TESTS(ReadValues);
LNSTM_ENGINE_TESTS(DateRanges);

// MariaDB's driver hands its texts on in the session's character set; a
// connection string that makes it another is refused when it opens,
// naming the native address, rather than read as UTF-8.
TEST(OdbcConnection, AMariaDBDriverGivingTextsInAnotherCharacterSetIsRefusedAtOpen) {
  if (const std::string skip = lnstm::test::skipReason(Backend::MariaDBOdbc); !skip.empty()) GTEST_SKIP() << skip;
  const lnstm::test::TestDatabase db(Backend::MariaDBOdbc);
  data::close();
  try {
    data::open(db.target() + ";CHARSET=latin1");
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("'latin1' y no en utf8mb4"), std::string::npos) << message;
    EXPECT_NE(message.find("mysql://"), std::string::npos) << message;
  }
  EXPECT_FALSE(data::isOpen());
}

}  // namespace
