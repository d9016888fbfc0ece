// The sample payroll database (see demo.h and docs/schema.md).
#include "payroll/data/demo.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "payroll/data/connection.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/text/codepage.h"

namespace payroll::demo {
namespace {

using data::File;

// The sources are UTF-8; the buffers hold Windows-1252.
std::string t(std::string_view utf8) { return rt::fromUtf8(utf8); }

// Takes year, month, day in reading order and hands them to rt::dayNumber(), whose order is month,
// day, year: date(2021, 1, 28) calls dayNumber(1, 28, 2021). Passing the arguments straight
// through would compile and give another day.
rt::StoredDate date(int year, int month, int day) {
  rt::StoredDate d;
  d.setDayNumber(rt::dayNumber(month, day, year));
  return d;
}

// Pads with a zero on the left, so 4 gives "04" and 12 gives "12". The month texts of the calendar
// then have the same form as those written by hand in deductions(), such as "04".
std::string twoDigits(int n) {
  char buf[12];  // room for any int
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Inserts whatever the thread's buffer of that file holds, so the caller must have cleared and
// filled it first. Anything but ok becomes an exception that ends createDemo() before its commit.
// The outcome's message is Windows-1252 and is turned back into UTF-8 to match the literal in
// front of it.
void put(File file) {
  const data::Outcome written = data::insert(file);
  if (!written.ok()) throw std::runtime_error("Datos de ejemplo rechazados: " + rt::toUtf8(written.message));
}

void company() {
  data::clear(File::MAM);
  MAM.CODE = kDemoCompany;
  MAM.DESCRIPCION = t("Nómina Central");
  put(File::MAM);
}

void loanClasses() {
  // The floor is set for LIBR alone, and the two LIBR loans in loans() lie on either side of it:
  // 3000000 above and 900000 below 1000000. Keep one on each side when changing these amounts, or
  // the sample loses one of the two cases.
  struct Class { const char* code; const char* description; const char* interest; const char* insurance; double floor; };
  const Class classes[] = {
      {"LIBR", "Libre inversión", "INT-LIBRE", "SEG-LIBRE", 1000000.0},
      {"CALA", "Calamidad doméstica", "INT-CALAM", "", 0.0},
      {"ANTI", "Anticipo de nómina", "", "", 0.0},
      {"VIVI", "Vivienda", "INT-VIVIENDA", "SEG-VIV", 0.0},
  };
  // The buffer is shared by all records of a file, so it is cleared before each one; otherwise a
  // field left unset would carry over from the record before. Descriptions go through t() because
  // they hold accents; the codes are plain ASCII, which is the same in both encodings.
  for (const Class& c : classes) {
    data::clear(File::CMP);
    CMP.CODE = c.code;
    CMP.DESCRIPCION = t(c.description);
    CMP.INT_CONCEPT = c.interest;
    CMP.INS_CONCEPT = c.insurance;
    CMP.INS_FLOOR = c.floor;
    put(File::CMP);
  }
}

void payrollTypes() {
  struct Type { const char* code; double divisor; double a; double b; };
  // The divisor agrees with the periods that calendars() writes for each type: QUIN has two in a
  // month and 2.0 here, MENS has one and 1.0.
  const Type types[] = {{"QUIN", 2.0, 1.0, 1.0}, {"MENS", 1.0, 1.0, 1.0}};
  for (const Type& type : types) {
    data::clear(File::TNM);
    TNM.CODE = type.code;
    TNM.INS_DIVISOR = type.divisor;
    TNM.INS_FACTOR_A = type.a;
    TNM.INS_FACTOR_B = type.b;
    put(File::TNM);
  }
}

void paymentForms() {
  const char* const forms[][2] = {
      {"NOM", "Descuento por nómina"}, {"CAJ", "Pago en caja"}, {"TRF", "Transferencia bancaria"}};
  for (const auto& f : forms) {
    data::clear(File::FPF);
    FPF.CODE = f[0];
    FPF.DESCRIPCION = t(f[1]);
    put(File::FPF);
  }
}

void concepts() {
  // The codes are the ones the movements in ledger() carry in CONCEPTO; a code renamed here must
  // be renamed there too.
  const char* const list[][2] = {
      {"K100", "Abono a capital libranza"},
      {"I200", "Intereses de libranza"},
      {"S300", "Seguro de vida deudores del crédito de libranza"},  // longer than it prints
      {"A400", "Abono extraordinario"},
  };
  for (const auto& c : list) {
    data::clear(File::CPT);
    CPT.CODE = c[0];
    CPT.DESCRIPCION = t(c[1]);
    put(File::CPT);
  }
}

void employees() {
  // The type and class of each employee must be a pair for which calendars() writes periods: QUIN
  // with "01" or "02", MENS with "01". A MENS employee of class "02" would have no calendar.
  struct Employee { const char* code; const char* surnames; const char* names; const char* type; const char* cls; };
  const Employee list[] = {
      {"1001", "Muñoz Peña", "José Antonio", "QUIN", "01"},
      {"1002", "Etxeberria Goñi", "Iñaki", "MENS", "01"},
      {"1003", "Ibáñez Núñez", "Begoña", "QUIN", "02"},
      {"1004", "García Márquez", "María Fernanda", "MENS", "01"},
      {"1005", "Rodríguez Ortiz", "Sebastián", "QUIN", "01"},
      {"1006", "Castaño Londoño", "Ángela", "QUIN", "02"},
      {"1007", "Pérez Gutiérrez", "Andrés Felipe", "MENS", "01"},
      {"1008", "Gómez Duarte", "Lucía", "QUIN", "01"},
      {"1009", "Hernández Ruiz", "Óscar", "MENS", "01"},
      {"1010", "Zúñiga Beltrán", "Martín", "QUIN", "01"},
      {"1011", "Ramírez Peñaloza", "Inés", "QUIN", "02"},
      {"1012", "Valencia Ospina", "Nicolás", "MENS", "01"},
  };
  for (const Employee& e : list) {
    data::clear(File::EMP);
    EMP.CODE = e.code;
    EMP.SURNAMES = t(e.surnames);
    EMP.NAMES = t(e.names);
    EMP.TIPO_NOM = e.type;
    EMP.CLASE_NOM = e.cls;
    put(File::EMP);
  }
}

// Both days must exist in the given month. Year and month are stored as text, the month with two
// digits, so that a period reads the same here as in deductions(): "2021", "04", "01".
void calendarPeriod(const char* type, const char* cls, int year, int month, const char* period,
                    int firstDay, int lastDay) {
  data::clear(File::CPR);
  CPR.TIPO_NOM = type;
  CPR.CLASE_NOM = cls;
  CPR.Ano = std::to_string(year);
  CPR.MES = twoDigits(month);
  CPR.PERIODO = period;
  CPR.F_INICIAL = date(year, month, firstDay);
  CPR.F_FINAL.setDayNumber(rt::dayNumber(month, lastDay, year));
  put(File::CPR);
}

// Biweekly: "01" from the 1st to the 15th, "02" from the 16th to the end
// of the month. Monthly: "01", the whole month.
void calendars() {
  // Eleven years of twelve months with five periods each, four biweekly and one monthly, make 660
  // records. The sample's loans and deductions fall in 2021 to 2023, well inside the range.
  for (int year = 2020; year <= 2030; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // Day 0 of the following month is the last day of this one: for February 2024, dayNumber(3,
      // 0, 2024) is 29 February, so monthEnd is 29. December asks for month 13, so this relies on
      // dayNumber() carrying months and days that lie outside their range.
      const int monthEnd = rt::dayOf(rt::dayNumber(month + 1, 0, year));
      for (const char* cls : {"01", "02"}) {
        calendarPeriod("QUIN", cls, year, month, "01", 1, 15);
        calendarPeriod("QUIN", cls, year, month, "02", 16, monthEnd);
      }
      // Monthly payroll is written for class "01" alone, the class that all MENS employees have.
      calendarPeriod("MENS", "01", year, month, "01", 1, monthEnd);
    }
  }
}

// The rows of loans() fill this by position. Neighbouring fields of one type, such as the six
// amounts or the three day counts, can be swapped without an error, so keep the order of both in
// step.
struct Loan {
  const char* employee;
  const char* number;
  const char* description;
  const char* loanClass;
  rt::StoredDate granted, approved, firstInstallment;
  double amount, installment, rate, factor, debt, paid;
  int term, daysBetween, interestDays;
  const char* interestMode;
  const char* dayBasis;
  const char* paymentForm;
};

void loans() {
  const Loan list[] = {
      {"1001", "P-2021-001", "Libre inversión 24 quincenas", "LIBR", date(2021, 1, 20),
       date(2021, 1, 28), date(2021, 2, 15), 3000000.0, 150000.0, 24.0, 30.0, 3000000.0, 600000.0,
       24, 15, 15, "V", "C", "NOM"},
      {"1002", "P-2021-002", "Calamidad doméstica", "CALA", date(2021, 3, 2), date(2021, 3, 5),
       date(2021, 3, 30), 1500000.0, 140000.0, 18.0, 0.0, 1500000.0, 280000.0, 12, 30, 30, "A",
       "C", "NOM"},
      {"1003", "P-2022-001", "Anticipo de prima", "ANTI", date(2022, 5, 10), date(2022, 5, 11),
       date(2022, 5, 31), 800000.0, 200000.0, 0.0, 0.0, 800000.0, 0.0, 4, 15, 15, "V", "C", "CAJ"},
      {"1004", "P-2022-002", "Cuota inicial vivienda", "VIVI", date(2022, 8, 1), date(2022, 8, 9),
       date(2022, 8, 31), 12000000.0, 450000.0, 15.0, 12.0, 12000000.0, 1350000.0, 36, 30, 30, "V",
       "J", "TRF"},
      {"1005", "P-2023-001", "Libre inversión", "LIBR", date(2023, 2, 1), date(2023, 2, 3),
       date(2023, 2, 28), 900000.0, 80000.0, 24.0, 30.0, 900000.0, 0.0, 12, 15, 15, "V", "C",
       "NOM"},
  };
  // EMPLEADO and CLASE_PRE repeat codes written by employees() and loanClasses(), and EMPLEADO
  // with N_PRESTAMO is what the ledger and the deductions use to name the loan.
  for (const Loan& l : list) {
    data::clear(File::MSP);
    MSP.EMPLEADO = l.employee;
    MSP.N_PRESTAMO = l.number;
    MSP.DESCRIPCION = t(l.description);
    MSP.CLASE_PRE = l.loanClass;
    MSP.F_PRESTAMO = l.granted;
    MSP.F_APROBADO = l.approved;
    MSP.F_INICIO = l.firstInstallment;
    MSP.VALOR = l.amount;
    MSP.INSTALLMENT = l.installment;
    // A yearly percentage, going by the ledger: 24.0 on 3000000 is 720000 a year, or 30000 for
    // half a month, the first interest movement of P-2021-001. For the monthly P-2021-002, 18.0 on
    // 1500000 gives 22500.
    MSP.I = l.rate;
    MSP.FACTOR = l.factor;
    MSP.DEBT_TOTAL = l.debt;
    // A whole number of installments in each row: 600000 is four of 150000, 280000 two of 140000,
    // 1350000 three of 450000, and the other two loans have paid nothing.
    MSP.PAID_TOTAL = l.paid;
    MSP.PLAZO = l.term;
    MSP.AMORTIZACION = l.daysBetween;
    MSP.INT_DAYS = l.interestDays;
    MSP.INT_MODE = l.interestMode;
    MSP.DAY_BASIS = l.dayBasis;
    MSP.FORMAPAGO = l.paymentForm;
    MSP.NONEXEMPT = 0.0;
    put(File::MSP);
  }
}

// Filled by position like Loan. The state is "A" in each row except the cancelled movement, which
// has it blank. A byPortion of "P" goes with a portion amount: the extraordinary payment of 200000
// carries 180000.
struct Movement {
  const char* employee;
  const char* loan;
  rt::StoredDate when;
  const char* kind;
  const char* payrollConcept;
  double amount;
  double alternative;  // above zero: the amount actually deducted
  const char* byPortion;
  double portion;
  const char* state;
};

void ledger() {
  const Movement list[] = {
      // The demo loan: four paid installments, an extraordinary payment
      // taken by portion, and a cancelled movement left out.
      {"1001", "P-2021-001", date(2021, 2, 15), "C", "K100", 120000.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 2, 15), "I", "I200", 30000.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 2, 15), "S", "S300", 450.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 2, 28), "C", "K100", 122400.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 2, 28), "I", "I200", 27600.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 3, 15), "C", "K100", 124850.0, 125000.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 3, 15), "I", "I200", 25150.0, 0.0, "", 0.0, "A"},
      {"1001", "P-2021-001", date(2021, 3, 20), "C", "A400", 200000.0, 0.0, "P", 180000.0, "A"},
      {"1001", "P-2021-001", date(2021, 3, 31), "C", "K100", 130000.0, 0.0, "", 0.0, ""},
      // Other loans.
      {"1002", "P-2021-002", date(2021, 3, 30), "C", "K100", 117500.0, 0.0, "", 0.0, "A"},
      {"1002", "P-2021-002", date(2021, 3, 30), "I", "I200", 22500.0, 0.0, "", 0.0, "A"},
      {"1002", "P-2021-002", date(2021, 4, 30), "C", "K100", 119260.0, 0.0, "", 0.0, "A"},
      {"1002", "P-2021-002", date(2021, 4, 30), "I", "I200", 20740.0, 0.0, "", 0.0, "A"},
      {"1004", "P-2022-002", date(2022, 8, 31), "C", "K100", 300000.0, 0.0, "", 0.0, "A"},
      {"1004", "P-2022-002", date(2022, 8, 31), "I", "I200", 150000.0, 0.0, "", 0.0, "A"},
      {"1004", "P-2022-002", date(2022, 8, 31), "S", "S300", 1200.0, 0.0, "", 0.0, "A"},
  };
  // Capital and interest of one date add up to the loan's installment: 120000 + 30000 = 150000 for
  // P-2021-001, 117500 + 22500 = 140000 for P-2021-002. P-2022-001 and P-2023-001 have no
  // movements, in line with their paid total of zero.
  for (const Movement& m : list) {
    data::clear(File::LIB);
    LIB.EMPLEADO = m.employee;
    LIB.N_PRESTAMO = m.loan;
    LIB.FECHA = m.when;
    LIB.TIPO = m.kind;
    LIB.CONCEPTO = m.payrollConcept;
    LIB.VALOR = m.amount;
    LIB.VALOR_ALT = m.alternative;
    LIB.VAL_POR = m.byPortion;
    LIB.VALOR_P = m.portion;
    LIB.ESTADO = m.state;
    put(File::LIB);
  }
}

struct Deduction {
  const char* type;
  const char* cls;
  const char* employee;
  const char* loan;
  const char* year;
  const char* month;
  const char* period;
  // Gross less offset plus interest gives the installment: 130000 - 3000 + 23000 = 150000 in the
  // second period of April. Change the three together to keep that sum.
  double capitalGross, capitalOffset, interest;
};

// What payroll deducted in some periods of the demo loan and of the
// monthly loan.
void deductions() {
  const Deduction list[] = {
      {"QUIN", "01", "1001", "P-2021-001", "2021", "04", "01", 125000.0, 0.0, 25000.0},
      {"QUIN", "01", "1001", "P-2021-001", "2021", "04", "02", 130000.0, 3000.0, 23000.0},
      {"QUIN", "01", "1001", "P-2021-001", "2021", "05", "01", 127500.0, 0.0, 22500.0},
      {"MENS", "01", "1002", "P-2021-002", "2021", "05", "01", 121000.0, 0.0, 19000.0},
  };
  // Year, month and period are copied as text, so they must be spelled exactly as calendarPeriod()
  // stores them; "4" for "04" would name no period.
  for (const Deduction& d : list) {
    data::clear(File::PCD);
    PCD.TIPO_NOM = d.type;
    PCD.CLASE_NOM = d.cls;
    PCD.EMPLEADO = d.employee;
    PCD.N_PRESTAMO = d.loan;
    PCD.ANO = d.year;
    PCD.MES = d.month;
    PCD.PERIODO = d.period;
    PCD.CAPITAL_GROSS = d.capitalGross;
    PCD.CAPITAL_OFFSET = d.capitalOffset;
    PCD.INTEREST = d.interest;
    put(File::PCD);
  }
}

}  // namespace

// Records that others name by code are written first: classes and employees before loans, loans
// before their movements and deductions.
void createDemo() {
  if (!data::isOpen()) throw std::runtime_error("No hay base de datos abierta");
  // Spans all the inserts below. When a put() throws, commit() is not reached, and the buffers
  // keep the record that was refused, since the clearing at the end is skipped as well.
  data::detail::Transaction transaction;
  company();
  loanClasses();
  payrollTypes();
  paymentForms();
  concepts();
  employees();
  calendars();
  loans();
  ledger();
  deductions();
  transaction.commit();
  // The buffers are left as a fresh thread would have them.
  for (File f : {File::MSP, File::EMP, File::CMP, File::TNM, File::FPF, File::CPT, File::LIB,
                 File::CPR, File::PCD, File::MAM})
    data::clear(f);
}

}  // namespace payroll::demo
