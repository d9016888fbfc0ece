// A small payroll database with the example loan, for the tests of the
// procedure and the host: a temporary database with the schema, the
// example's loan, class, employee, payroll type and payment form, and a
// second employee whose payroll type does not exist.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace testfixture {

inline constexpr const char* kEmployee = lnstm::test::kExampleEmployee;
inline constexpr const char* kLoan = lnstm::test::kExampleLoanNumber;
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
    lnstm::test::ExampleLoan example = lnstm::test::exampleLoan();
    lnstm::test::insertIntoDatabase(example);
    example.employee.CODE = kEmployeeWithoutPayrollType;
    example.employee.TIPO_NOM = "NONE";
    payroll::EMP = example.employee;
    lnstm::test::insertRecord(payroll::data::File::EMP);
    payroll::data::clear(payroll::data::File::MSP);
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
