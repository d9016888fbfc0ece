// Values read whole and judged alike on every backend (SQLite, PostgreSQL
// and MariaDB, natively and through ODBC): a text with accents comes back
// whole in every text column, a NUL inside a text is refused instead of
// cutting it, a date that is only printed may lie outside the range of the
// schedule's keys while one that becomes a key may not, and a connection
// whose driver would hand its texts on in another character set is
// refused when it opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "payroll/data/connection.h"
#include "payroll/data/field_map.h"
#include "payroll/data/data_library.h"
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
