// Printing the statement's body and its totals: PrintStatement, SumLedger
// and PrintCommitments.
//
// The totals are pictured texts: every step reads a total back by its own
// picture (a blank reads as 0), adds in decimal and formats the sum back.
// A total, an installment or an amount to pay that its picture has no room
// for would show "#" where the statement gives a figure: it ends the
// statement as an amount its column cannot hold, naming it and its value,
// before any line of the schedule is printed.
#include "statement/printing/printing.h"

#include <optional>
#include <string>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/decimal/decimal.h"
#include "runtime/picture/picture.h"
#include "runtime/report/report.h"
#include "statement/printing/report_names.h"
#include "statement/way_out/way_out.h"
#include "statement/progress/progress.h"
#include "statement/schedule/amount_refusals.h"

namespace lnstm {

using namespace pictures;

namespace {

// What the messages call the totals.
constexpr std::string_view kCapitalTotalName = "el total de capital";
constexpr std::string_view kInterestTotalName = "el total de intereses";
constexpr std::string_view kInsuranceTotalName = "el total de seguros";
constexpr std::string_view kInstallmentTotalName = "el total de cuotas";
constexpr std::string_view kAmountToPayName = "el valor a pagar";

std::string zeroIn(std::string_view picture) { return rt::Picture(picture).formatNumber(rt::Decimal(0)); }

template <std::size_t N>
std::optional<rt::Decimal> readTotal(const String<N>& total, std::string_view picture) {
  return rt::Picture(picture).readNumber(total.view());
}

// The value as the picture shows it; none when the picture has no room
// for it (it shows "#", which reads as no number).
std::optional<std::string> shownIn(std::string_view picture, const rt::Decimal& value) {
  const rt::Picture p(picture);
  std::string shown = p.formatNumber(value);
  if (!p.readNumber(shown)) return std::nullopt;
  return shown;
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

std::string Printing::pictured(std::string_view picture, const rt::Decimal& value, std::string_view what) {
  std::optional<std::string> shown = shownIn(picture, value);
  if (!shown) wayOut_.EndOnDataFailure(schedule::pictureRefusal(what, value, rt::Picture(picture).width()));
  return shown.value_or(std::string());
}

template <std::size_t N>
rt::Decimal Printing::totalValue(const String<N>& total, std::string_view picture, std::string_view what) {
  const std::optional<rt::Decimal> value = readTotal(total, picture);
  if (!value)
    wayOut_.EndOnDataFailure(schedule::amountRefusal(what, rt::trimRight(total.view()), "no es un numero"));
  return value.value_or(rt::Decimal(0));
}

template <std::size_t N>
void Printing::addTo(String<N>& total, std::string_view picture, const rt::Decimal& value, std::string_view what) {
  total = pictured(picture, totalValue(total, picture, what) + value, what);
}

std::string Printing::amountToPay() {
  const rt::Decimal capital = totalValue(RPT.V_KT, kCapitalTotal, kCapitalTotalName);
  const rt::Decimal interest = totalValue(RPT.V_IT, kInterestTotal, kInterestTotalName);
  const rt::Decimal insurance = totalValue(RPT.V_ST, kInsuranceTotal, kInsuranceTotalName);
  return pictured(kAmountToPay, (capital + interest) + insurance, kAmountToPayName);
}

// The description of a concept, empty when it is not in CPT; a concept
// that cannot be read ends the call. Each code is fetched once per
// statement (a ledger of thousands of movements names a handful of
// concepts); a code met again leaves the concept buffer as its fetch left
// it.
std::string Printing::conceptDescription(std::string_view code) {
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
  RPT.VALOR = amountToPay();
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
    if (!(QLI.VAL_POR == "P")) addTo(RPT.V_KT, kCapitalTotal, QLI.V_K.decimal(), kCapitalTotalName);
    addTo(RPT.V_IT, kInterestTotal, QLI.V_I.decimal(), kInterestTotalName);
    addTo(RPT.V_ST, kInsuranceTotal, QLI.V_S.decimal(), kInsuranceTotalName);
    addTo(RPT.VTOTAL, kInstallmentTotal, QLI.V_K.decimal() + QLI.V_I.decimal(), kInstallmentTotalName);
    // Each line's installment is checked here, before the first line prints.
    pictured(kInstallment, QLI.V_K.decimal() + QLI.V_I.decimal(),
          schedule::onDate("la cuota", rt::dayFromKey(QLI.FECHA)));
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
    progress_.SetProgressTitle(phase_titles::kReport);
    progress_.AdvanceProgress();
    LOC.DESCRIPCION = "";
    if (!QLI.CONCEPTO.blank()) LOC.DESCRIPCION = conceptDescription(QLI.CONCEPTO.view());
    RPT.CPERIODO = row;
    RPT.CUOTA = rt::Picture(kInstallment).formatNumber(QLI.V_K.decimal() + QLI.V_I.decimal());
    printBand(report, bands::kSchedule);
  }
}

}  // namespace lnstm
