// The example loan's records, and its ledger, calendar and deductions
// written through the data library.
#include "tests/support/example_loan.h"

#include <stdexcept>
#include <string>

#include "payroll/data/data_library.h"
#include "runtime/text/codepage.h"

namespace lnstm::test {
namespace {

namespace data = payroll::data;

// Builds one consistent set of loan records and writes it, with ledger movements, calendar periods
// and deductions, through the global record buffers. An insert takes only the file's name: the row
// comes from that file's buffer, so each function fills the buffer first and calls insertOrThrow
// last. The buffers keep the last row written. A refused insert ends in std::runtime_error with
// the library's message in UTF-8.
void insertOrThrow(data::File file) {
  const data::Outcome outcome = data::insert(file);
  if (outcome.failed()) throw std::runtime_error(rt::toUtf8(outcome.message));
}

// Months are keyed with two digits: 1 gives "01" and 12 gives "12".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

ExampleLoan exampleLoan() {
  ExampleLoan e{};
  payroll::MSPRecord& m = e.loan;
  m.EMPLEADO = kExampleEmployee;
  m.N_PRESTAMO = kExampleLoanNumber;
  m.DESCRIPCION = rt::fromUtf8("Préstamo de vivienda");
  m.CLASE_PRE = kExampleLoanClass;
  m.FORMAPAGO = kExamplePaymentForm;
  m.F_PRESTAMO.setDayNumber(day(2021, 1, 2));
  m.F_APROBADO.setDayNumber(day(2021, 1, 5));
  m.F_INICIO.setDayNumber(day(2021, 1, 15));
  m.VALOR = 1000000.0;
  m.INSTALLMENT = 100000.0;
  // Per installment this makes 24 / 100 * 15 / 360 = 0.01, so the first interest on 1,000,000 is
  // 10,000.
  m.I = 24.0;
  m.INT_DAYS = 15;
  m.DAY_BASIS = "C";
  m.INT_MODE = "V";
  m.AMORTIZACION = 15;
  m.PLAZO = 12;
  m.DEBT_TOTAL = 800000.0;

  // The codes below must equal the ones the loan and the employee carry, since the records refer
  // to each other by them.
  e.loanClass.CODE = kExampleLoanClass;
  e.loanClass.DESCRIPCION = rt::fromUtf8("Libre inversión");
  // Only the interest concept is set; the insurance concept stays as e{} left it, and a test that
  // wants insurance fills it in.
  e.loanClass.INT_CONCEPT = "INT";

  e.employee.CODE = kExampleEmployee;
  e.employee.SURNAMES = rt::fromUtf8("Muñoz Peña");
  e.employee.NAMES = rt::fromUtf8("José Ángel");
  e.employee.TIPO_NOM = kExamplePayrollType;
  e.employee.CLASE_NOM = kExamplePayrollClass;

  e.payrollType.CODE = kExamplePayrollType;
  e.payrollType.INS_DIVISOR = 1.0;
  e.payrollType.INS_FACTOR_A = 1.0;
  e.payrollType.INS_FACTOR_B = 1.0;

  e.paymentForm.CODE = kExamplePaymentForm;
  e.paymentForm.DESCRIPCION = rt::fromUtf8("Nómina");
  return e;
}

void placeInBuffers(const ExampleLoan& example) {
  payroll::MSP = example.loan;
  payroll::CMP = example.loanClass;
  payroll::EMP = example.employee;
  payroll::TNM = example.payrollType;
  payroll::FPF = example.paymentForm;
}

// Also replaces the contents of the five buffers, so changes a test made there before this call
// are lost.
void insertIntoDatabase(const ExampleLoan& example) {
  placeInBuffers(example);
  for (data::File file : {data::File::MSP, data::File::CMP, data::File::EMP, data::File::TNM, data::File::FPF})
    insertOrThrow(file);
}

void addMovement(const Movement& m) {
  using payroll::LIB;
  // Clearing first keeps fields that are not set below from carrying over from the previous
  // movement.
  data::clear(data::File::LIB);
  LIB.EMPLEADO = m.employee;
  LIB.N_PRESTAMO = m.loan;
  LIB.FECHA.setDayNumber(m.date);
  LIB.CONCEPTO = m.concepto;
  LIB.VALOR = m.valor;
  LIB.VALOR_ALT = m.valorAlt;
  LIB.VAL_POR = m.valPor;
  LIB.ESTADO = m.estado;
  LIB.TIPO = m.tipo;
  LIB.VALOR_P = m.valorP;
  insertOrThrow(data::File::LIB);
}

void addPeriod(const char* year, const char* month, const char* period, rt::DayNumber first, rt::DayNumber last) {
  using payroll::CPR;
  data::clear(data::File::CPR);
  // Type and class are the same constants that placeDeductionKey uses, so periods and deductions
  // belong to the same payroll.
  CPR.TIPO_NOM = kExamplePayrollType;
  CPR.CLASE_NOM = kExamplePayrollClass;
  CPR.Ano = year;
  CPR.MES = month;
  CPR.PERIODO = period;
  CPR.F_INICIAL.setDayNumber(first);
  CPR.F_FINAL.setDayNumber(last);
  insertOrThrow(data::File::CPR);
}

// Both years are included, 24 periods for each; a fromYear after toYear adds nothing. In February
// 2021 the second period runs from the 16th to the 28th.
void addBiweeklyCalendar(int fromYear, int toYear) {
  for (int y = fromYear; y <= toYear; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const std::string year = std::to_string(y);
      const std::string month = twoDigits(m);
      addPeriod(year.c_str(), month.c_str(), "1", day(y, m, 1), day(y, m, 15));
      addPeriod(year.c_str(), month.c_str(), "2", day(y, m, 16), rt::monthEnd(m, y));
    }
  }
}

void placeDeductionKey(std::string_view year, std::string_view month, std::string_view period,
                       std::string_view loan) {
  using payroll::PCD;
  data::clear(data::File::PCD);
  PCD.TIPO_NOM = kExamplePayrollType;
  PCD.CLASE_NOM = kExamplePayrollClass;
  PCD.EMPLEADO = kExampleEmployee;
  PCD.N_PRESTAMO = loan;
  PCD.ANO = year;
  PCD.MES = month;
  PCD.PERIODO = period;
}

void addDeduction(const Deduction& d) {
  using payroll::PCD;
  // The key goes first because placing it clears the whole buffer, amounts included.
  placeDeductionKey(d.year, d.month, d.period, d.loan);
  PCD.CAPITAL_GROSS = d.gross;
  PCD.CAPITAL_OFFSET = d.offset;
  PCD.INTEREST = d.interest;
  insertOrThrow(data::File::PCD);
}

}  // namespace lnstm::test
