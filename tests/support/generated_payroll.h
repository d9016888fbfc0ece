// A payroll of many loans for the tests and benchmarks of statements in
// bulk: the demo's company (classes, payroll types and their calendars,
// payment forms, concepts, employees and loans), then `loans` more loans
// of generated employees with varied terms, ledgers and payroll
// deductions, made by the demo's rules. The same seed gives the same
// payroll.
//
// Among the generated codes are some with characters a file name cannot
// take ("20/07", "P 1") and pairs that only those characters tell apart
// ("P.1" and "P_1" of one employee), so that their files get distinct
// names.
//
// Fills the database open on the calling thread (schema created, tables
// empty), in one transaction. Throws std::runtime_error when a record is
// refused.
#pragma once

#include <cstddef>
#include <vector>

#include "payroll/data/loan_selection.h"

namespace lnstm::test {

std::vector<payroll::data::LoanKey> createGeneratedPayroll(std::size_t loans, unsigned seed = 12);

}  // namespace lnstm::test
