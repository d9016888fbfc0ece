// The loans a run of statements takes: every loan of MSP, or those of one
// employee, one loan class or one payroll type (the employee's EMP.TIPO_NOM),
// or of several of these at once.
//
// Read on this thread's connection of the data library, every code bound
// as a parameter: a code is never part of the statement's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "payroll/data/data_library.h"

namespace payroll::data {

// The key of a loan, as the database holds it (UTF-8).
struct LoanKey {
  std::string employee;  // MSP.EMPLEADO
  std::string loan;      // MSP.N_PRESTAMO
  friend bool operator==(const LoanKey&, const LoanKey&) = default;
  friend auto operator<=>(const LoanKey&, const LoanKey&) = default;
};

// What the loans must have; nothing set selects every loan. Codes are
// UTF-8 and compared exactly with what the database holds (case, accents,
// a trailing blank of the stored code), whatever the table's collation;
// the code's own trailing blanks aside.
struct LoanFilter {
  std::optional<std::string> employee;     // MSP.EMPLEADO
  std::optional<std::string> loanClass;    // MSP.CLASE_PRE
  std::optional<std::string> payrollType;  // EMP.TIPO_NOM of the loan's employee
};

struct LoanSelection {
  Outcome outcome;  // failed: the message says why (Windows-1252, as every outcome)
  std::vector<LoanKey> loans;  // by employee, then loan number, byte for byte
};

// The loans that pass the filter. A loan whose employee is not in EMP is
// selected unless a payroll type is asked for (its statement then ends
// early, as it would alone). Failed when the database fails.
LoanSelection selectLoans(const LoanFilter& filter);

}  // namespace payroll::data
