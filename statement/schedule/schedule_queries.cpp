// The texts of the ledger and calendar statements and their issuing.
#include "statement/schedule/schedule_queries.h"

#include "payroll/utility/utility_library.h"
#include "runtime/windows/windows.h"
#include "statement/way_out/way_out.h"

namespace lnstm::schedule {

namespace data = payroll::data;
using payroll::FNSQLFMT;

// The double blanks are part of the texts as the data source has always
// received them; the tests hold them to it.
std::string ledgerQuery(std::string_view employee, std::string_view loanNumber) {
  return "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = " + FNSQLFMT(employee) + " AND " +
         " LIB.N_PRESTAMO = " + FNSQLFMT(loanNumber) + " ORDER BY LIB.FECHA";
}

std::string calendarQuery(std::string_view payrollType, std::string_view payrollClass, double year) {
  return "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = " + FNSQLFMT(payrollType) + " AND " +
         " CPR.CLASE_NOM = " + FNSQLFMT(payrollClass) + " AND " + " CPR.Ano >= " + FNSQLFMT(year) +
         " ORDER BY CPR.MES,CPR.PERIODO";
}

data::RowKeys ledgerKeys(std::string_view employee, std::string_view loanNumber) {
  return {{{"EMPLEADO", std::string(employee)}, {"N_PRESTAMO", std::string(loanNumber)}}, {}};
}

data::RowKeys calendarKeys(std::string_view payrollType, std::string_view payrollClass) {
  return {{{"TIPO_NOM", std::string(payrollType)}, {"CLASE_NOM", std::string(payrollClass)}}, {}};
}

// Going on after a lost connection or a damaged file would print a
// statement of no rows as if it were the loan's: only a refusal is the
// stop operation's to answer.
void issueQuery(SqlBuffer& buffer, data::File file, const std::string& text, WayOut& wayOut,
                const data::RowKeys& keys) {
  buffer = text;
  const data::Outcome set = data::setSql(file, buffer.trimmed(), keys);
  if (set.refusedStatement()) rt::stop(set.message);
  else if (set.failed()) wayOut.EndOnDataFailure(set.message);
}

}  // namespace lnstm::schedule
