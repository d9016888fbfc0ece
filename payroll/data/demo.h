// The sample payroll database of the demo and the manual checks.
//
// createDemo() fills the tables of the open connection (either engine,
// schema already created, tables empty) with a small company's payroll:
// loan classes with and without interest and insurance, the biweekly and
// monthly payroll types with their calendars for 2020-2030, employees,
// payment forms, concepts, loans with ledger movements and payroll
// deductions. docs/schema.md describes the sample loan printed by the demo.
#pragma once

namespace payroll::demo {

// The loan the demo prints (MSP.EMPLEADO, MSP.N_PRESTAMO).
inline constexpr const char* kDemoEmployee = "1001";
inline constexpr const char* kDemoLoan = "P-2021-001";
// MAM.CODE of the record whose description the page header prints.
inline constexpr const char* kDemoCompany = "01";
// The company name the host puts in GLO.EMPRESA for the demo (UTF-8).
inline constexpr const char* kDemoCompanyName = "Industrias del Caribe S.A.S.";

// Throws std::runtime_error when a record is refused.
void createDemo();

}  // namespace payroll::demo
