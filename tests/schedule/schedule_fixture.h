// A loan, its ledger, its payroll calendar and its deductions on a
// temporary SQLite database, for the tests of the installment schedule.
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

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "tests/support/test_database.h"

namespace schedulefixture {

namespace data = payroll::data;

inline constexpr const char* kEmployee = "E100";
inline constexpr const char* kLoan = "L-1";
inline constexpr const char* kPayrollType = "QUIN";
inline constexpr const char* kPayrollClass = "01";

inline rt::DayNumber day(int year, int month, int dayOfMonth) { return rt::dayNumber(month, dayOfMonth, year); }

// One movement of the loan's ledger.
struct Movement {
  rt::DayNumber date = 0;
  const char* tipo = "C";
  double valor = 0;
  const char* estado = "A";
  double valorAlt = 0;
  const char* valPor = "";
  double valorP = 0;
  const char* concepto = "CAP";
  const char* loan = kLoan;
  const char* employee = kEmployee;
};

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

// The loan of the worked example: 1,000,000 in installments of 100,000,
// 24 % a year over 15 interest days on the 360-day commercial basis,
// interest after the due amounts, every 15 days from 15 January 2021,
// a recorded balance of 800,000; the class bears interest, not insurance.
inline void placeExampleLoan() {
  using namespace payroll;
  clearRecord(MSP);
  MSP.EMPLEADO = kEmployee;
  MSP.N_PRESTAMO = kLoan;
  MSP.CLASE_PRE = "PL01";
  MSP.F_INICIO.setDayNumber(day(2021, 1, 15));
  MSP.VALOR = 1000000.0;
  MSP.INSTALLMENT = 100000.0;
  MSP.I = 24.0;
  MSP.INT_DAYS = 15;
  MSP.DAY_BASIS = "C";
  MSP.INT_MODE = "V";
  MSP.AMORTIZACION = 15;
  MSP.DEBT_TOTAL = 800000.0;
  MSP.PAID_TOTAL = 0.0;

  clearRecord(CMP);
  CMP.CODE = "PL01";
  CMP.INT_CONCEPT = "INT";

  clearRecord(EMP);
  EMP.CODE = kEmployee;
  EMP.TIPO_NOM = kPayrollType;
  EMP.CLASE_NOM = kPayrollClass;

  clearRecord(TNM);
  TNM.CODE = kPayrollType;
  TNM.INS_DIVISOR = 1.0;
  TNM.INS_FACTOR_A = 1.0;
  TNM.INS_FACTOR_B = 1.0;
}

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

  static void addMovement(const Movement& m) {
    using payroll::LIB;
    data::clear(data::File::LIB);
    LIB.EMPLEADO = m.employee;
    LIB.N_PRESTAMO = m.loan;
    LIB.FECHA.setDayNumber(m.date);
    LIB.CONCEPTO = m.concepto;
    LIB.VALOR = m.valor;
    LIB.VALOR_ALT = m.valorAlt;
    LIB.VAL_POR = m.valPor;
    LIB.ESTADO = m.estado;
    LIB.TIPO = m.tipo;
    LIB.VALOR_P = m.valorP;
    insertOrFail(data::File::LIB);
  }

  static void addPeriod(const char* year, const char* month, const char* period, rt::DayNumber first,
                        rt::DayNumber last) {
    using payroll::CPR;
    data::clear(data::File::CPR);
    CPR.TIPO_NOM = kPayrollType;
    CPR.CLASE_NOM = kPayrollClass;
    CPR.Ano = year;
    CPR.MES = month;
    CPR.PERIODO = period;
    CPR.F_INICIAL.setDayNumber(first);
    CPR.F_FINAL.setDayNumber(last);
    insertOrFail(data::File::CPR);
  }

  // Two periods a month, 1st to 15th and 16th to the month's end, for the
  // given years.
  static void addBiweeklyCalendar(int fromYear, int toYear) {
    for (int y = fromYear; y <= toYear; ++y) {
      for (int m = 1; m <= 12; ++m) {
        const std::string year = std::to_string(y);
        const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
        addPeriod(year.c_str(), month.c_str(), "1", day(y, m, 1), day(y, m, 15));
        addPeriod(year.c_str(), month.c_str(), "2", day(y, m, 16), rt::dayNumber(m + 1, 1, y) - 1);
      }
    }
  }

  static void addDeduction(const char* year, const char* month, const char* period, double gross, double offset,
                           double interest, const char* loan = kLoan) {
    using payroll::PCD;
    data::clear(data::File::PCD);
    PCD.TIPO_NOM = kPayrollType;
    PCD.CLASE_NOM = kPayrollClass;
    PCD.EMPLEADO = kEmployee;
    PCD.N_PRESTAMO = loan;
    PCD.ANO = year;
    PCD.MES = month;
    PCD.PERIODO = period;
    PCD.CAPITAL_GROSS = gross;
    PCD.CAPITAL_OFFSET = offset;
    PCD.INTEREST = interest;
    insertOrFail(data::File::PCD);
  }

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
  static void insertOrFail(data::File file) { lnstm::test::insertRecord(file); }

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
  ::testing::InitGoogleTest(&argc, argv);
  rt::setInteractive(false);
  rt::setStopAnswer(rt::StopAnswer::Continue);
  return RUN_ALL_TESTS();
}

}  // namespace schedulefixture
