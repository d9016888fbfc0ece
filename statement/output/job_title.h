// The title a statement carries as a print job and as a document: the loan
// and the employee, as a person looks for them in the printer's queue.
#pragma once

#include <string>

#include "payroll/records/records.h"

namespace lnstm {

// "Estado del préstamo P-2021-001 - 1001 Muñoz Peña, Ana María" (UTF-8);
// blank names are left out.
std::string statementTitle(const payroll::MSPRecord& loan, const payroll::EMPRecord& employee);

}  // namespace lnstm
