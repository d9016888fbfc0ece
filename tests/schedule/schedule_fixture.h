// The example loan, its ledger, its payroll calendar and its deductions on
// a temporary SQLite database, for the tests of the installment schedule.
//
// The loan, its class, its employee and the payroll type are placed
// straight in their record buffers, as the procedure leaves them before
// it builds the schedule; the ledger, calendar and deductions go into the
// database through the data library, where the schedule reads them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "programs/host/language.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace schedulefixture {

namespace data = payroll::data;

inline constexpr const char* kEmployee = lnstm::test::kExampleEmployee;
inline constexpr const char* kLoan = lnstm::test::kExampleLoanNumber;
inline constexpr const char* kPayrollType = lnstm::test::kExamplePayrollType;
inline constexpr const char* kPayrollClass = lnstm::test::kExamplePayrollClass;

using lnstm::test::addBiweeklyCalendar;
using lnstm::test::addDeduction;
using lnstm::test::addMovement;
using lnstm::test::addPeriod;
using lnstm::test::day;
using lnstm::test::Deduction;
using lnstm::test::Movement;

// One generated or ledger row of QLI, as the statement prints it.
struct Row {
  rt::DayNumber date = 0;
  std::string concepto;
  std::int64_t capital = 0;
  std::int64_t interest = 0;
  std::int64_t insurance = 0;
  double saldo = 0;
  std::string valPor;
  std::string pagado;
};

inline std::vector<Row> rowsOf(lnstm::Statement& s) {
  auto& QLI = s.schedule().lines();
  std::vector<Row> rows;
  for (std::size_t i = 1; i <= QLI.records(); ++i) {
    QLI.get(i);
    rows.push_back({rt::dayFromKey(QLI.FECHA), QLI.CONCEPTO.str(), QLI.V_K.value(), QLI.V_I.value(),
                    QLI.V_S.value(), QLI.SALDO, QLI.VAL_POR.str(), QLI.PAGADO.str()});
  }
  return rows;
}

inline std::vector<rt::DayNumber> datesOf(const std::vector<Row>& rows) {
  std::vector<rt::DayNumber> dates;
  for (const Row& r : rows) dates.push_back(r.date);
  return dates;
}

// The example loan in the record buffers, as the procedure leaves it.
inline void placeExampleLoan() { lnstm::test::placeInBuffers(lnstm::test::exampleLoan()); }

// Opens a fresh schema in a temporary folder for the calling thread.
class ScheduleDatabase {
 public:
  ScheduleDatabase() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    data::open(path());
    data::createSchema();
  }
  // A database held in memory only, for the sweeps that write thousands
  // of records.
  struct InMemory {};
  explicit ScheduleDatabase(InMemory) {
    data::open(":memory:");
    data::createSchema();
  }
  ~ScheduleDatabase() { data::close(); }
  ScheduleDatabase(const ScheduleDatabase&) = delete;
  ScheduleDatabase& operator=(const ScheduleDatabase&) = delete;

  std::string path() const { return (dir_.path() + "/payroll.sqlite").toStdString(); }

  // Drops a table through a connection of its own, so that the data
  // source refuses the statements that read it.
  void dropTable(const char* table) const {
    const QString name = QStringLiteral("schedule-drop");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
      db.setDatabaseName(QString::fromStdString(path()));
      if (!db.open()) throw std::runtime_error("cannot open the test database");
      db.exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

 private:
  QTemporaryDir dir_;
};

// The name of a case of a table, for its test's name.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A statement in the state the procedure gives BuildSchedule.
inline std::unique_ptr<lnstm::Statement> makeStatement() {
  auto s = std::make_unique<lnstm::Statement>();
  s->progress().StartPhase(1000);
  return s;
}

// The schedule's rows, or the failure of a schedule that ended the call.
inline std::vector<Row> buildSchedule(lnstm::Statement& s) {
  s.schedule().BuildSchedule();
  return rowsOf(s);
}

// A test on the example loan, its schedule built through the database on
// demand; the stop operation goes on.
class ExampleLoanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    placeExampleLoan();
    rt::setStopAnswer(rt::StopAnswer::Continue);
  }
  std::vector<Row> build() {
    statement = makeStatement();
    return buildSchedule(*statement);
  }
  ScheduleDatabase db;
  std::unique_ptr<lnstm::Statement> statement;
};

// Every test program of the schedule: a Qt core application for the SQL
// drivers, the windows in their non-interactive form.
inline int runTests(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  host::useUtf8Characters();  // as the lnstm command
  ::testing::InitGoogleTest(&argc, argv);
  rt::setInteractive(false);
  rt::setStopAnswer(rt::StopAnswer::Continue);
  return RUN_ALL_TESTS();
}

}  // namespace schedulefixture
