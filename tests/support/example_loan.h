// The example loan the tests and the schedule benchmark share: its terms,
// its class, its employee, the payroll type and the payment form as
// records, and the ledger, the payroll calendar and the deductions written
// into the open database through the data library.
//
// A fixture takes the records, changes what its case needs, and places
// them in the record buffers (as the procedure leaves them before it
// builds the schedule) or writes them into the database (where the
// procedure looks them up). No GoogleTest here: the benchmarks use it too.
#pragma once

#include <string_view>

#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"

namespace lnstm::test {

inline constexpr const char* kExampleEmployee = "E100";
inline constexpr const char* kExampleLoanNumber = "L-1";
inline constexpr const char* kExampleLoanClass = "PL01";
inline constexpr const char* kExamplePayrollType = "QUIN";
inline constexpr const char* kExamplePayrollClass = "01";
inline constexpr const char* kExamplePaymentForm = "N";

inline rt::DayNumber day(int year, int month, int dayOfMonth) { return rt::dayNumber(month, dayOfMonth, year); }

struct ExampleLoan {
  payroll::MSPRecord loan;
  payroll::CMPRecord loanClass;
  payroll::EMPRecord employee;
  payroll::TNMRecord payrollType;
  payroll::FPFRecord paymentForm;
};

// The loan of the worked example: 1,000,000 in installments of 100,000,
// 24 % a year over 15 interest days on the 360-day commercial basis,
// interest after the due amounts, every 15 days from 15 January 2021, a
// recorded balance of 800,000 in 12 installments; the class bears
// interest, not insurance. Its names and descriptions carry accents
// (Windows-1252, as the records hold them).
ExampleLoan exampleLoan();

// The records into their buffers (MSP, CMP, EMP, TNM, FPF).
void placeInBuffers(const ExampleLoan& example);

// The records into the open database; throws std::runtime_error when one
// is refused.
void insertIntoDatabase(const ExampleLoan& example);

// One movement of the loan's ledger (LIB).
struct Movement {
  rt::DayNumber date = 0;
  const char* tipo = "C";
  double valor = 0;
  const char* estado = "A";
  double valorAlt = 0;
  const char* valPor = "";
  double valorP = 0;
  const char* concepto = "CAP";
  const char* loan = kExampleLoanNumber;
  const char* employee = kExampleEmployee;
};
void addMovement(const Movement& m);

// One period of the example's payroll calendar (CPR).
void addPeriod(const char* year, const char* month, const char* period, rt::DayNumber first, rt::DayNumber last);

// Two periods a month, 1st to 15th and 16th to the month's end, for the
// years given.
void addBiweeklyCalendar(int fromYear, int toYear);

// What payroll deducted for a loan of the example's employee in a period
// (PCD).
struct Deduction {
  const char* year;
  const char* month;
  const char* period;
  double gross = 0;
  double offset = 0;
  double interest = 0;
  const char* loan = kExampleLoanNumber;
};
void addDeduction(const Deduction& d);

// The key of the example employee's deduction of a loan in a period, in
// the cleared PCD buffer: what a fetch of the deduction asks for.
void placeDeductionKey(std::string_view year, std::string_view month, std::string_view period,
                       std::string_view loan = kExampleLoanNumber);

}  // namespace lnstm::test
