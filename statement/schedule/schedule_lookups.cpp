// The calendar, the deductions and the future amounts as the schedule
// looks them up once they are read (see schedule_lookups.h).
#include "statement/schedule/schedule_lookups.h"

#include <algorithm>
#include <numeric>

#include "payroll/utility/utility_library.h"
#include "runtime/decimal/decimal.h"

namespace lnstm::schedule {

using payroll::FNSQLFMT;

void PayrollCalendar::add(CalendarPeriod period) {
  periods_.push_back(std::move(period));
  admitted_.clear();
  admittedFor_.clear();
}

// The calendar statement bounds the year as text ("CPR.Ano >= '2021'"):
// the comparison is the text's, character by character, which for years
// written in digits is the order of the years.
const CalendarPeriod* PayrollCalendar::find(rt::DayNumber date, std::string_view yearBound) const {
  if (admittedFor_.empty() || admittedFor_ != yearBound) {
    admitted_.clear();
    for (const CalendarPeriod& p : periods_)
      if (std::string_view(p.year) >= yearBound) admitted_.push_back(&p);
    admittedFor_ = std::string(yearBound);
  }
  for (const CalendarPeriod* p : admitted_)
    if (p->first <= date && date <= p->last) return p;
  return nullptr;
}

void PeriodDeductions::add(std::string year, std::string month, std::string period, const Deduction& deduction) {
  rows_.emplace(std::make_tuple(std::move(year), std::move(month), std::move(period)), deduction);
}

const Deduction* PeriodDeductions::find(std::string_view year, std::string_view month, std::string_view period) const {
  const auto it = rows_.find(std::make_tuple(year, month, period));
  return it == rows_.end() ? nullptr : &it->second;
}

void FutureAmountsCursor::order(const std::vector<rt::DayNumber>& dates) {
  std::vector<std::size_t> byDate(dates.size());
  std::iota(byDate.begin(), byDate.end(), std::size_t{0});
  std::stable_sort(byDate.begin(), byDate.end(), [&](std::size_t a, std::size_t b) { return dates[a] < dates[b]; });
  positions_.clear();
  days_.clear();
  for (std::size_t i : byDate) {
    positions_.push_back(i + 1);
    days_.push_back(dates[i]);
  }
  next_ = 0;
  ordered_ = true;
}

std::string calendarReadQuery(std::string_view payrollType, std::string_view payrollClass) {
  return "SELECT * FROM CPR  WHERE  CPR.TIPO_NOM = " + FNSQLFMT(payrollType) + " AND " +
         " CPR.CLASE_NOM = " + FNSQLFMT(payrollClass) + " ORDER BY CPR.MES,CPR.PERIODO,CPR.Ano";
}

// The conditions on the year, month and period are not the database's to
// judge (LENGTH counts bytes on MySQL and is not SQL Server's; RTRIM under
// a collation that pads with blanks always equals): the rows are held to
// them when read (deductionsKeys).
std::string deductionsReadQuery(std::string_view payrollType, std::string_view payrollClass,
                                std::string_view employee, std::string_view loanNumber) {
  return "SELECT * FROM PCD  WHERE  PCD.TIPO_NOM = " + FNSQLFMT(payrollType) + " AND " +
         " PCD.CLASE_NOM = " + FNSQLFMT(payrollClass) + " AND " + " PCD.EMPLEADO = " + FNSQLFMT(employee) +
         " AND " + " PCD.N_PRESTAMO = " + FNSQLFMT(loanNumber);
}

payroll::data::RowKeys deductionsKeys(std::string_view payrollType, std::string_view payrollClass,
                                      std::string_view employee, std::string_view loanNumber) {
  return {{{"TIPO_NOM", std::string(payrollType)},
           {"CLASE_NOM", std::string(payrollClass)},
           {"EMPLEADO", std::string(employee)},
           {"N_PRESTAMO", std::string(loanNumber)}},
          {"ANO", "MES", "PERIODO"}};
}

std::string yearBoundText(double year) { return std::to_string(rt::toWholeUnit(year)); }

}  // namespace lnstm::schedule
