// Printing the statement's body and its totals: PrintStatement, SumLedger
// and PrintCommitments.
//
// The totals are pictured texts: every step reads a total back by its own
// picture (a blank reads as 0), adds in decimal and formats the sum back.
// A total that has overflowed its picture shows "#" and stays so; the
// amount to pay computed from such a total shows "#" as well, since its
// value is no longer known.
#include "statement/printing/printing.h"

#include <optional>
#include <string>

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "runtime/decimal/decimal.h"
#include "runtime/picture/picture.h"
#include "runtime/report/report.h"
#include "statement/layout/report_names.h"
#include "statement/procedure/way_out.h"
#include "statement/progress/progress.h"

namespace lnstm {

using namespace pictures;

namespace {

std::string zeroIn(std::string_view picture) { return rt::Picture(picture).formatNumber(rt::Decimal(0)); }

template <std::size_t N>
void addTo(String<N>& total, std::string_view picture, const rt::Decimal& value) {
  total = rt::addPictured(rt::Picture(picture), total.view(), value);
}

template <std::size_t N>
std::optional<rt::Decimal> readTotal(const String<N>& total, std::string_view picture) {
  return rt::Picture(picture).readNumber(total.view());
}

// The employee's surnames and names with one blank between them; the
// field keeps the first 50 characters.
void setEmployeeName(PrintingLocals& LOC) {
  const payroll::EMPRecord& EMP = payroll::EMP;
  std::string name(rt::trimRight(EMP.SURNAMES.view()));
  name += ' ';
  name += rt::trimRight(EMP.NAMES.view());
  LOC.APELLNOMB = name;
}

// The exempt value has no decimals in its picture: the difference is
// rounded to a whole unit as every amount of the system is.
std::string exemptValue() {
  const payroll::MSPRecord& MSP = payroll::MSP;
  const double exempt = MSP.VALOR.get() - MSP.NONEXEMPT.get();
  return rt::Picture(kExempt).formatNumber(rt::Decimal(rt::toWholeUnit(exempt)));
}

std::string amountToPay(const ReportVariables& RPT) {
  const auto capital = readTotal(RPT.V_KT, kCapitalTotal);
  const auto interest = readTotal(RPT.V_IT, kInterestTotal);
  const auto insurance = readTotal(RPT.V_ST, kInsuranceTotal);
  const rt::Picture picture(kAmountToPay);
  if (!capital || !interest || !insurance) return std::string(static_cast<std::size_t>(picture.width()), '#');
  return picture.formatNumber((*capital + *interest) + *insurance);
}

// The amount a pictured text shows, in whole units; none when it shows
// an overflow.
template <std::size_t N>
std::optional<std::int64_t> wholeAmount(const String<N>& text, std::string_view picture) {
  const auto value = readTotal(text, picture);
  if (!value) return std::nullopt;
  return value->roundedWhole();
}

void printBand(rt::report::ReportRun* run, std::string_view band) {
  if (run) run->printBand(band);
}

}  // namespace

Printing::Printing(rt::Queue<QLIRow>& lines, Progress& progress, WayOut& wayOut)
    : QLI(lines), progress_(progress), wayOut_(wayOut) {}

// The description of a concept, empty when it is not in CPT; a concept
// that cannot be read ends the call. Each code is fetched once per
// statement (a ledger of thousands of movements names a handful of
// concepts); a code met again leaves the concept buffer as its fetch left
// it.
std::string Printing::ConceptDescription(std::string_view code) {
  namespace data = payroll::data;
  const std::string_view key = rt::trimRight(code);
  auto it = conceptDescriptions_.find(key);
  if (it == conceptDescriptions_.end()) {
    data::clear(data::File::CPT);
    payroll::CPT.CODE = key;
    const data::Outcome found = data::fetch(data::Key::CPTLLAVE);
    if (found.failed()) wayOut_.EndOnDataFailure(found.message);
    if (found.missing()) data::clear(data::File::CPT);
    it = conceptDescriptions_.emplace(std::string(key), payroll::CPT).first;
  }
  payroll::CPT = it->second;
  return std::string(payroll::CPT.DESCRIPCION.view());
}

void Printing::PrintStatement(rt::report::ReportRun* report) {
  RPT.V_KT = zeroIn(kCapitalTotal);
  RPT.V_IT = zeroIn(kInterestTotal);
  RPT.V_ST = zeroIn(kInsuranceTotal);
  setEmployeeName(LOC);
  printBand(report, bands::kEmployee);
  if (QLI.records() > 0) SumLedger();
  RPT.VLR_EXC = exemptValue();
  RPT.VALOR = amountToPay(RPT);
  printBand(report, bands::kLoan);
  if (QLI.records() > 0) PrintCommitments(report);
  printBand(report, bands::kClosing);
  payroll::GlobalFigures.lines = static_cast<std::int32_t>(QLI.records());
  payroll::GlobalFigures.totalToPay = wholeAmount(RPT.VALOR, kAmountToPay);
}

void Printing::SumLedger() {
  const std::size_t rows = QLI.records();
  for (std::size_t row = 1; row <= rows; ++row) {
    QLI.get(row);
    // Rows paid by another way ("P", upper case only) stay out of the
    // capital to pay, but their installment still counts in the total.
    if (!(QLI.VAL_POR == "P")) addTo(RPT.V_KT, kCapitalTotal, QLI.V_K.decimal());
    addTo(RPT.V_IT, kInterestTotal, QLI.V_I.decimal());
    addTo(RPT.V_ST, kInsuranceTotal, QLI.V_S.decimal());
    addTo(RPT.VTOTAL, kInstallmentTotal, QLI.V_K.decimal() + QLI.V_I.decimal());
  }
}

void Printing::PrintCommitments(rt::report::ReportRun* report) {
  // The opening balance line: no date, period 0, the loan amount as balance.
  QLI.buffer().clear();
  QLI.SALDO = payroll::MSP.VALOR.get();
  RPT.CUOTA = zeroIn(kInstallment);
  printBand(report, bands::kSchedule);

  const auto rows = static_cast<std::int32_t>(QLI.records());
  for (std::int32_t row = 1; row <= rows; ++row) {
    QLI.get(static_cast<std::size_t>(row));
    progress_.SetProgressTitle("Generando Reporte");
    progress_.AdvanceProgress();
    LOC.DESCRIPCION = "";
    if (!QLI.CONCEPTO.blank()) LOC.DESCRIPCION = ConceptDescription(QLI.CONCEPTO.view());
    RPT.CPERIODO = row;
    RPT.CUOTA = rt::Picture(kInstallment).formatNumber(QLI.V_K.decimal() + QLI.V_I.decimal());
    printBand(report, bands::kSchedule);
  }
}

}  // namespace lnstm
