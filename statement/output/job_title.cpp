// The title of a statement's print job (see job_title.h).
#include "statement/output/job_title.h"

#include "runtime/text/codepage.h"

namespace lnstm {

std::string statementTitle(const payroll::MSPRecord& loan, const payroll::EMPRecord& employee) {
  std::string title = "Estado del préstamo " + rt::toUtf8(loan.N_PRESTAMO.trimmed()) + " - " +
                      rt::toUtf8(loan.EMPLEADO.trimmed());
  const std::string surnames = rt::toUtf8(employee.SURNAMES.trimmed());
  const std::string names = rt::toUtf8(employee.NAMES.trimmed());
  // One space goes before whichever name is present, and the comma only between two: surnames
  // "Muñoz" alone end the title in "1001 Muñoz", names "Ana" alone in "1001 Ana", with no stray
  // separator.
  if (!surnames.empty() || !names.empty()) title += " ";
  title += surnames;
  if (!surnames.empty() && !names.empty()) title += ", ";
  title += names;
  return title;
}

}  // namespace lnstm
