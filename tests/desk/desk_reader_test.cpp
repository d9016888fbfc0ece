// The desk's reading on both engines: the employees searched without
// regard to case or accents, the loans listed with their class and
// recorded balance, codes only ever bound as parameters, and a connection
// of its own that refuses to write.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "payroll/data/connection.h"
#include "payroll/data/demo.h"
#include "programs/desk/desk_reader.h"
#include "programs/desk/employee_search.h"
#include "payroll/data/data_library.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;

// Each TEST_P body runs against a freshly filled demo database. The tests read through reader,
// while the data:: calls go through the thread's own connection, so a test can use one to check
// the other.
class DeskReading : public lnstm::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function. Without this
    // check the demo would be created with no database ready for it.
    if (IsSkipped() || HasFatalFailure()) return;
    payroll::demo::createDemo();
    reader = std::make_unique<app::DeskReader>(database().target());
  }
  void TearDown() override {
    // The reader goes first, so that it no longer holds the database when the base class tears it
    // down.
    reader.reset();
    EngineTest::TearDown();
  }
  std::unique_ptr<app::DeskReader> reader;
};

TEST_P(DeskReading, FindsEmployeesByCodeOrNameWithoutCaseOrAccents) {
  app::EmployeeIndex index;
  index.setEmployees(reader->employees());
  ASSERT_EQ(index.size(), 12);
  // Joins the codes in the order find gives them, so the expected strings below check order as
  // well as matches.
  const auto codes = [&](const char* typed) {
    QStringList found;
    for (const int i : index.find(QString::fromUtf8(typed))) found << index.at(i).code;
    return found.join(u',').toStdString();
  };
  // "100" matches inside the code: 1001 to 1009 contain it, 1011 and 1012 do not. The nine come
  // back out of code order, and the test pins that order.
  const struct {
    const char* typed;
    const char* codes;
  } cases[] = {
      {"munoz", "1001"},          {"MUÑOZ", "1001"},        {"jose  munoz", "1001"},
      {"  peña ", "1001,1011"},   {"angela", "1006"},       {"nunez begona", "1003"},
      {"1003", "1003"},           {"100", "1006,1002,1004,1008,1009,1003,1001,1007,1005"},
      {"zzz", ""},                {"inaki goni", "1002"},   {"ÓSCAR", "1009"},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(c.typed), c.codes) << c.typed;
  EXPECT_EQ(index.find("").size(), 12u);  // a blank search shows everyone
}

TEST_P(DeskReading, ListsTheLoansWithTheirClassAndRecordedBalance) {
  // The row for 1004 is expected ahead of the one for 1001, as in the request and not by code.
  const std::vector<app::LoanRow> loans = reader->loansOf({"1004", "1012", "1001"});
  ASSERT_EQ(loans.size(), 2u);  // 1012 has none
  const app::LoanRow& l = loans[0];
  EXPECT_EQ(l.employee, "1004");
  EXPECT_EQ(l.number, "P-2022-002");
  EXPECT_EQ(l.loanClass, "VIVI");
  EXPECT_FALSE(l.classDescription.isEmpty());
  EXPECT_EQ(l.amount, 12000000.0);
  EXPECT_EQ(l.loanDate, QDate(2022, 8, 1));
  EXPECT_EQ(l.firstInstallment, QDate(2022, 8, 31));
  EXPECT_EQ(l.term, 36);
  // 10,650,000. Whole numbers of this size are exact in a double, so plain equality holds.
  EXPECT_EQ(l.balance, 12000000.0 - 1350000.0);
  EXPECT_EQ(loans[1].number, "P-2021-001");
}

TEST_P(DeskReading, ACodeIsBoundNeverPastedIntoTheStatement) {
  // Pasted into the SQL, the first would match every row and the second would empty MSP; "%" would
  // match everything in a LIKE.
  for (const char* code : {"1001' OR '1'='1", "1001'; DELETE FROM MSP; --", "%"})
    EXPECT_TRUE(reader->loansOf({QString::fromUtf8(code)}).empty()) << code;
  // Still one loan, so the DELETE above never ran.
  EXPECT_EQ(reader->loansOf({"1001"}).size(), 1u);
}

TEST_P(DeskReading, ItsConnectionRefusesToWriteAndLeavesTheStatementsAlone) {
  const data::detail::SeparateConnection reading(database().target(), "desk-reader-test", /*readOnly=*/true);
  {
    QSqlQuery q(reading.database());
    EXPECT_FALSE(q.exec("DELETE FROM MSP"));
    EXPECT_FALSE(q.exec("INSERT INTO MAM (CODE, DESCRIPCION) VALUES ('99', 'x')"));
  }
  // The thread's own connection, the statement's, still writes and reads.
  EXPECT_TRUE(data::isOpen());
  EXPECT_EQ(data::records(data::File::MSP).count, 5);
  EXPECT_EQ(reader->loansOf({"1001"}).size(), 1u);
}

TEST(DeskReader, AMissingSqliteFileIsRefusedNotCreated) {
  QTemporaryDir dir;
  const std::string missing = dir.filePath("nomina.sqlite").toStdString();
  try {
    app::DeskReader reader(missing);
    FAIL() << "opened a database that is not there";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No se puede abrir la base de datos"), std::string::npos) << e.what();
  }
  // SQLite by default creates a missing file when opening it, so the exception alone would not
  // prove that nothing was left behind.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

TEST(DeskReader, ADatabaseWithoutTheEmployeesTableIsTold) {
  const lnstm::test::TestDatabase db;
  lnstm::test::executeSql("DROP TABLE EMP");
  // Built outside the try: opening must succeed without EMP, and only the read may throw.
  const app::DeskReader reader(db.target());
  try {
    (void)reader.employees();
    FAIL() << "read employees from no table";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No se pudo leer los empleados"), std::string::npos) << e.what();
  }
}

// TEST_P bodies run only when their suite is instantiated; the two plain TESTs do not depend on
// this.
LNSTM_ENGINE_TESTS(DeskReading);

}  // namespace
