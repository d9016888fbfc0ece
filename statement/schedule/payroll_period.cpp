// The payroll period of an installment date and the deduction payroll
// actually made for the loan in it.
//
// Both run once per installment, on what the statement read once: the
// calendar of the employee's payroll type and class (read at the first
// lookup, with one statement whose refusal is reported once) and the
// loan's deductions (read at the first period found). Key texts are
// compared exactly by the data library, whatever the engine's collation.
// The answers are the ones the calendar query and the keyed fetch of each
// installment gave on an engine that compares texts byte for byte
// (schedule_lookups.h says how).
#include "statement/schedule/schedule.h"

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "statement/way_out/way_out.h"
#include "statement/schedule/schedule_lookups.h"
#include "statement/schedule/schedule_queries.h"

namespace lnstm {

namespace data = payroll::data;
using payroll::CPR;
using payroll::EMP;
using payroll::MSP;
using payroll::PCD;

// A refused calendar statement is told once (the stop operation); when the
// user goes on, the calendar is empty and no period is found. A row that
// cannot be read ends the call, as it did when the rows were read for each
// installment.
schedule::PayrollCalendar Schedule::ReadCalendar() {
  schedule::PayrollCalendar calendar;
  schedule::issueQuery(*SQL, data::File::CPR, schedule::calendarReadQuery(EMP.TIPO_NOM, EMP.CLASE_NOM),
                       wayOut_, schedule::calendarKeys(EMP.TIPO_NOM.view(), EMP.CLASE_NOM.view()));
  for (;;) {
    const data::Outcome row = data::next(data::File::CPR);
    if (row.failed()) wayOut_.EndOnDataFailure(row.message);
    if (!row.ok()) return calendar;
    calendar.add({std::string(CPR.Ano.view()), std::string(CPR.MES.view()), std::string(CPR.PERIODO.view()),
                  CPR.F_INICIAL.dayNumber(), CPR.F_FINAL.dayNumber()});
  }
}

// The key fields of the loan's deductions as a keyed fetch binds them: cut
// to their fields, trailing blanks dropped, compared exactly on every
// engine (schedule::deductionsKeys); a period a fetch could not find is
// passed over. Deductions that cannot be read end the call, as a keyed
// fetch that failed did.
schedule::PeriodDeductions Schedule::ReadDeductions() {
  schedule::PeriodDeductions deductions;
  data::clear(data::File::PCD);
  PCD.TIPO_NOM = EMP.TIPO_NOM.view();
  PCD.CLASE_NOM = EMP.CLASE_NOM.view();
  PCD.EMPLEADO = EMP.CODE.view();
  PCD.N_PRESTAMO = MSP.N_PRESTAMO.view();
  const data::Outcome set = data::selectRecords(
      data::File::PCD,
      schedule::deductionsReadQuery(PCD.TIPO_NOM.view(), PCD.CLASE_NOM.view(), PCD.EMPLEADO.view(),
                                    PCD.N_PRESTAMO.view()),
      schedule::deductionsKeys(PCD.TIPO_NOM.view(), PCD.CLASE_NOM.view(), PCD.EMPLEADO.view(), PCD.N_PRESTAMO.view()));
  if (set.failed()) wayOut_.EndOnDataFailure(set.message);
  for (;;) {
    const data::Outcome row = data::next(data::File::PCD);
    if (row.failed()) wayOut_.EndOnDataFailure(row.message);
    if (!row.ok()) return deductions;
    deductions.add(std::string(PCD.ANO.view()), std::string(PCD.MES.view()), std::string(PCD.PERIODO.view()),
                   {PCD.INTEREST.get(), PCD.CAPITAL_GROSS.get(), PCD.CAPITAL_OFFSET.get()});
  }
}

// The calendar comes ordered by month and period, so the rows of the
// installment's year and of later years are interleaved: the first row in
// that order whose bounds (both inclusive) hold the date is the period.
void Schedule::FindPayrollPeriod() {
  LOC.ANOPAG = "";
  LOC.MESPAG = "";
  LOC.PRDPAG = "";
  const auto date = static_cast<rt::DayNumber>(WRK.DATE);
  WRK.YEAR = rt::yearOf(date);
  if (!lookups_.calendar) lookups_.calendar = ReadCalendar();
  const schedule::CalendarPeriod* period = lookups_.calendar->find(date, schedule::yearBoundText(WRK.YEAR));
  if (!period) return;
  LOC.ANOPAG = period->year;
  LOC.MESPAG = period->month;
  LOC.PRDPAG = period->period;
}

// A deduction counts only when its capital is above zero; one without
// capital leaves the installment to the rules, interest included, as does
// a period without a deduction record.
void Schedule::FetchPeriodDeduction() {
  LOC.CONPAG = 0;
  LOC.PAGINT = 0;
  LOC.PAGCAP = 0;
  FindPayrollPeriod();
  if (LOC.ANOPAG.blank()) return;

  if (!lookups_.deductions) lookups_.deductions = ReadDeductions();
  data::clear(data::File::PCD);
  PCD.TIPO_NOM = EMP.TIPO_NOM.view();
  PCD.CLASE_NOM = EMP.CLASE_NOM.view();
  PCD.EMPLEADO = EMP.CODE.view();
  PCD.N_PRESTAMO = MSP.N_PRESTAMO.view();
  PCD.ANO = LOC.ANOPAG.trimmed();
  PCD.MES = LOC.MESPAG.trimmed();
  PCD.PERIODO = LOC.PRDPAG.trimmed();
  const schedule::Deduction* known = lookups_.deductions->find(PCD.ANO.trimmed(), PCD.MES.trimmed(), PCD.PERIODO.trimmed());
  if (!known) return;
  PCD.INTEREST = known->interest;
  PCD.CAPITAL_GROSS = known->capitalGross;
  PCD.CAPITAL_OFFSET = known->capitalOffset;

  TakePeriodDeduction();
  if (LOC.PAGCAP.value() > 0) LOC.CONPAG = 1;
}

}  // namespace lnstm
