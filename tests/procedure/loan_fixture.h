// A small payroll database with one loan, for the tests of the procedure
// and the host: a temporary SQLite file with the schema, a loan class, two
// employees (one whose payroll type does not exist), a payroll type with
// its calendar, a payment form and a loan of 1,000,000 in 100,000
// installments.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "runtime/dates/day_number.h"
#include "tests/support/test_database.h"

namespace testfixture {

inline constexpr const char* kEmployee = "E100";
inline constexpr const char* kLoan = "L-1";
inline constexpr const char* kEmployeeWithoutPayrollType = "E200";

class LoanDatabase {
 public:
  // What another thread passes to payroll::data::open().
  std::string path() const { return database_->target(); }

  void createLoanDatabase(payroll::data::Engine engine = payroll::data::Engine::SQLite) {
    database_ = std::make_unique<lnstm::test::TestDatabase>(engine);
    fill();
  }
  void createLoanDatabase(lnstm::test::Backend backend) {
    database_ = std::make_unique<lnstm::test::TestDatabase>(backend);
    fill();
  }

  const lnstm::test::TestDatabase& database() const { return *database_; }

 private:
  void fill() {
    namespace data = payroll::data;
    using namespace payroll;

    data::clear(data::File::CMP);
    CMP.CODE = "PL01";
    CMP.DESCRIPCION = "Libre inversion";
    CMP.INT_CONCEPT = "INT";
    lnstm::test::insertRecord(data::File::CMP);

    data::clear(data::File::TNM);
    TNM.CODE = "QUIN";
    TNM.INS_DIVISOR = 1.0;
    TNM.INS_FACTOR_A = 1.0;
    TNM.INS_FACTOR_B = 1.0;
    lnstm::test::insertRecord(data::File::TNM);

    data::clear(data::File::FPF);
    FPF.CODE = "N";
    FPF.DESCRIPCION = "Nomina";
    lnstm::test::insertRecord(data::File::FPF);

    data::clear(data::File::EMP);
    EMP.CODE = kEmployee;
    EMP.SURNAMES = "Mu\xF1oz Pe\xF1" "a";
    EMP.NAMES = "Jos\xE9";
    EMP.TIPO_NOM = "QUIN";
    EMP.CLASE_NOM = "01";
    lnstm::test::insertRecord(data::File::EMP);
    EMP.CODE = kEmployeeWithoutPayrollType;
    EMP.TIPO_NOM = "NONE";
    lnstm::test::insertRecord(data::File::EMP);

    data::clear(data::File::MSP);
    MSP.EMPLEADO = kEmployee;
    MSP.N_PRESTAMO = kLoan;
    MSP.DESCRIPCION = "Prestamo de prueba";
    MSP.CLASE_PRE = "PL01";
    MSP.FORMAPAGO = "N";
    MSP.F_INICIO.setDayNumber(rt::dayNumber(1, 15, 2021));
    MSP.F_PRESTAMO.setDayNumber(rt::dayNumber(1, 2, 2021));
    MSP.F_APROBADO.setDayNumber(rt::dayNumber(1, 5, 2021));
    MSP.VALOR = 1000000.0;
    MSP.INSTALLMENT = 100000.0;
    MSP.I = 24.0;
    MSP.INT_DAYS = 15;
    MSP.DAY_BASIS = "C";
    MSP.INT_MODE = "V";
    MSP.AMORTIZACION = 15;
    MSP.PLAZO = 12;
    MSP.DEBT_TOTAL = 800000.0;
    lnstm::test::insertRecord(data::File::MSP);
    data::clear(data::File::MSP);
  }

 public:
  void loadLoan() {
    namespace data = payroll::data;
    data::clear(data::File::MSP);
    payroll::MSP.EMPLEADO = kEmployee;
    payroll::MSP.N_PRESTAMO = kLoan;
    lnstm::test::require(data::fetch(data::Key::MSPLLAVE));
  }

  // Breaks the database the statement is about to read.
  void dropTable(const char* table) { lnstm::test::executeSql(std::string("DROP TABLE ") + table); }

 private:
  std::unique_ptr<lnstm::test::TestDatabase> database_;
};

}  // namespace testfixture
