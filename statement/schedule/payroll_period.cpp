// The payroll period of an installment date and the deduction payroll
// actually made for the loan in it.
//
// Both run once per installment; nothing is kept from one installment to
// the next (the data library keeps the prepared statements).
#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_queries.h"

namespace lnstm {

namespace data = payroll::data;
using payroll::CPR;
using payroll::EMP;
using payroll::MSP;
using payroll::PCD;

// The calendar comes ordered by month and period only, so the rows of the
// installment's year and of later years are interleaved: the first row in
// that order whose bounds (both inclusive) hold the date is the period.
void Statement::FindPayrollPeriod() {
  LOC.ANOPAG = "";
  LOC.MESPAG = "";
  LOC.PRDPAG = "";
  const auto date = static_cast<rt::DayNumber>(WRK.DATE);
  WRK.YEAR = rt::yearOf(date);
  schedule::issueQuery(*SQL, data::File::CPR, schedule::calendarQuery(EMP.TIPO_NOM, EMP.CLASE_NOM, WRK.YEAR));

  for (;;) {
    const data::Outcome row = data::next(data::File::CPR);
    if (row.failed()) EndOnDataFailure(row.message);
    if (!row.ok()) return;
    if (CPR.F_INICIAL.dayNumber() > date) continue;
    if (CPR.F_FINAL.dayNumber() < date) continue;
    LOC.ANOPAG = CPR.Ano.view();
    LOC.MESPAG = CPR.MES.view();
    LOC.PRDPAG = CPR.PERIODO.view();
    return;
  }
}

// A deduction counts only when its capital is above zero; one without
// capital leaves the installment to the rules, interest included.
void Statement::FetchPeriodDeduction() {
  LOC.CONPAG = 0;
  LOC.PAGINT = 0;
  LOC.PAGCAP = 0;
  FindPayrollPeriod();
  if (LOC.ANOPAG.blank()) return;

  data::clear(data::File::PCD);
  PCD.TIPO_NOM = EMP.TIPO_NOM.view();
  PCD.CLASE_NOM = EMP.CLASE_NOM.view();
  PCD.EMPLEADO = EMP.CODE.view();
  PCD.N_PRESTAMO = MSP.N_PRESTAMO.view();
  PCD.ANO = LOC.ANOPAG.trimmed();
  PCD.MES = LOC.MESPAG.trimmed();
  PCD.PERIODO = LOC.PRDPAG.trimmed();
  // Only a period without a deduction record leaves the installment to
  // the rules; a deduction that cannot be read ends the call.
  const data::Outcome deduction = data::fetch(data::Key::PCDLLAVE);
  if (deduction.failed()) EndOnDataFailure(deduction.message);
  if (!deduction.ok()) return;

  LOC.PAGINT = PCD.INTEREST.get();
  LOC.PAGCAP = PCD.CAPITAL_GROSS.get() - PCD.CAPITAL_OFFSET.get();
  if (LOC.PAGCAP.value() > 0) LOC.CONPAG = 1;
}

}  // namespace lnstm
