// The two SQL statements of the schedule: the loan's ledger and the
// payroll calendar of the employee.
//
// Owns their texts and how a text is issued: kept in the statement's SQL
// buffer, set without trailing blanks on its file, a refusal handed to
// the run time's stop operation and a failure of the database (a lost
// connection, a damaged file) ending the call as a data failure. Every value in a text goes through
// FNSQLFMT, which makes it one literal whatever it holds; the same values
// are the key texts each row read must hold exactly.
#pragma once

#include <string>
#include <string_view>

#include "payroll/data/data_library.h"
#include "statement/schedule/schedule.h"

namespace lnstm {
class WayOut;
}

namespace lnstm::schedule {

// "SELECT * FROM LIB  WHERE  LIB.EMPLEADO = '...' AND  LIB.N_PRESTAMO = '...' ORDER BY LIB.FECHA"
std::string ledgerQuery(std::string_view employee, std::string_view loanNumber);

// "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = '...' AND  CPR.CLASE_NOM = '...' AND  CPR.Ano >= '2021'
//  ORDER BY CPR.MES,CPR.PERIODO"
std::string calendarQuery(std::string_view payrollType, std::string_view payrollClass, double year);

// Stores the text in the buffer (cut to what it holds) and sets it as the
// file's SQL statement, whose rows must hold `keys` exactly (the others are
// passed over, whatever the database's collation matched). A refused
// statement calls the stop operation with the error text, one blank and
// the data source's message; when the user goes on, the caller reads
// whatever rows come. A failure of the database itself ends the call
// through the way out's EndOnDataFailure, whatever the answer to a
// refusal would be.
void issueQuery(SqlBuffer& buffer, payroll::data::File file, const std::string& text, WayOut& wayOut,
                const payroll::data::RowKeys& keys = {});

// The loan's key as the ledger statement selects it: the rows of that
// employee and loan number, exactly.
payroll::data::RowKeys ledgerKeys(std::string_view employee, std::string_view loanNumber);

// The calendar's selection: the rows of that payroll type and class, exactly.
payroll::data::RowKeys calendarKeys(std::string_view payrollType, std::string_view payrollClass);

}  // namespace lnstm::schedule
