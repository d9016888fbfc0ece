// Printing the statement's body and its totals: PrintStatement, SumLedger
// and PrintCommitments.
//
// The totals are pictured texts: every step takes a total as its own
// picture reads it (a blank reads as 0), adds in decimal and formats the
// sum back. Each picture is parsed once.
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

// The pictures of the report variables, each parsed once.
struct StatementPictures {
  rt::Picture exempt{kExempt};
  rt::Picture amountToPay{kAmountToPay};
  rt::Picture capitalTotal{kCapitalTotal};
  rt::Picture interestTotal{kInterestTotal};
  rt::Picture insuranceTotal{kInsuranceTotal};
  rt::Picture installmentTotal{kInstallmentTotal};
  rt::Picture installment{kInstallment};
};

const StatementPictures& statementPictures() {
  static const StatementPictures parsed;
  return parsed;
}

std::string zeroIn(const rt::Picture& picture) { return picture.formatNumber(rt::Decimal(0)); }

template <std::size_t N>
std::optional<rt::Decimal> readTotal(const String<N>& total, const rt::Picture& picture) {
  return picture.readNumber(total.view());
}

// A value as a picture shows it, beside the number that display reads as.
struct Shown {
  std::string text;
  rt::Decimal value;
};

// None when the picture has no room for the value (it shows "#", which
// reads as no number).
std::optional<Shown> shownIn(const rt::Picture& picture, const rt::Decimal& value) {
  std::string text = picture.formatNumber(value);
  const std::optional<rt::Decimal> read = picture.readNumber(text);
  if (!read) return std::nullopt;
  return Shown{std::move(text), *read};
}

// The value as its picture shows it; one the picture has no room for ends
// the statement, naming `what` and the value.
Shown shownOrEnd(WayOut& wayOut, const rt::Picture& picture, const rt::Decimal& value, std::string_view what) {
  std::optional<Shown> shown = shownIn(picture, value);
  if (!shown) wayOut.EndOnDataFailure(schedule::pictureRefusal(what, value, picture.width()));
  return std::move(*shown);
}

// The number a total reads as; a total that is no display of its picture
// ends the statement.
template <std::size_t N>
rt::Decimal totalValue(WayOut& wayOut, const String<N>& total, const rt::Picture& picture, std::string_view what) {
  const std::optional<rt::Decimal> value = readTotal(total, picture);
  if (!value)
    wayOut.EndOnDataFailure(schedule::amountRefusal(what, rt::trimRight(total.view()), "no es un numero"));
  return *value;
}

// A total being summed: its text, and the number that text reads as once
// it has been read. Each sum is formatted and read back to be checked; the
// number read then is what the text held reads as, so the next step starts
// from it without reading the text again (when the text holds the display
// as it was shown, which a field as wide as its picture does).
template <std::size_t N>
class RunningTotal {
 public:
  RunningTotal(String<N>& text, const rt::Picture& picture, std::string_view name)
      : text_(text), picture_(picture), name_(name) {}

  void add(WayOut& wayOut, const rt::Decimal& value) {
    if (!current_) current_ = totalValue(wayOut, text_, picture_, name_);
    Shown shown = shownOrEnd(wayOut, picture_, *current_ + value, name_);
    text_ = shown.text;
    current_ = text_.view() == shown.text ? std::optional(shown.value) : std::nullopt;
  }

 private:
  String<N>& text_;
  const rt::Picture& picture_;
  std::string_view name_;
  std::optional<rt::Decimal> current_;
};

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
  return statementPictures().exempt.formatNumber(rt::Decimal(rt::toWholeUnit(exempt)));
}

// The amount a pictured text shows, in whole units; none when it shows
// an overflow.
template <std::size_t N>
std::optional<std::int64_t> wholeAmount(const String<N>& text, const rt::Picture& picture) {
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

std::string Printing::amountToPay() {
  const StatementPictures& pictures = statementPictures();
  const rt::Decimal capital = totalValue(wayOut_, RPT.V_KT, pictures.capitalTotal, kCapitalTotalName);
  const rt::Decimal interest = totalValue(wayOut_, RPT.V_IT, pictures.interestTotal, kInterestTotalName);
  const rt::Decimal insurance = totalValue(wayOut_, RPT.V_ST, pictures.insuranceTotal, kInsuranceTotalName);
  return shownOrEnd(wayOut_, pictures.amountToPay, (capital + interest) + insurance, kAmountToPayName).text;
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
  const StatementPictures& pictures = statementPictures();
  RPT.V_KT = zeroIn(pictures.capitalTotal);
  RPT.V_IT = zeroIn(pictures.interestTotal);
  RPT.V_ST = zeroIn(pictures.insuranceTotal);
  setEmployeeName(LOC);
  printBand(report, bands::kEmployee);
  if (QLI.records() > 0) SumLedger();
  RPT.VLR_EXC = exemptValue();
  RPT.VALOR = amountToPay();
  printBand(report, bands::kLoan);
  if (QLI.records() > 0) PrintCommitments(report);
  printBand(report, bands::kClosing);
  payroll::GlobalFigures.lines = static_cast<std::int32_t>(QLI.records());
  payroll::GlobalFigures.totalToPay = wholeAmount(RPT.VALOR, pictures.amountToPay);
}

void Printing::SumLedger() {
  const StatementPictures& pictures = statementPictures();
  RunningTotal capital(RPT.V_KT, pictures.capitalTotal, kCapitalTotalName);
  RunningTotal interest(RPT.V_IT, pictures.interestTotal, kInterestTotalName);
  RunningTotal insurance(RPT.V_ST, pictures.insuranceTotal, kInsuranceTotalName);
  RunningTotal installments(RPT.VTOTAL, pictures.installmentTotal, kInstallmentTotalName);
  const std::size_t rows = QLI.records();
  for (std::size_t row = 1; row <= rows; ++row) {
    QLI.get(row);
    // Rows paid by another way ("P", upper case only) stay out of the
    // capital to pay, but their installment still counts in the total.
    if (!(QLI.VAL_POR == "P")) capital.add(wayOut_, QLI.V_K.decimal());
    interest.add(wayOut_, QLI.V_I.decimal());
    insurance.add(wayOut_, QLI.V_S.decimal());
    const rt::Decimal installment = QLI.V_K.decimal() + QLI.V_I.decimal();
    installments.add(wayOut_, installment);
    // Each line's installment is checked here, before the first line
    // prints; the message naming its date is only made for one that fails.
    if (!shownIn(pictures.installment, installment))
      wayOut_.EndOnDataFailure(schedule::pictureRefusal(schedule::onDate("la cuota", rt::dayFromKey(QLI.FECHA)),
                                                        installment, pictures.installment.width()));
  }
}

void Printing::PrintCommitments(rt::report::ReportRun* report) {
  const rt::Picture& installment = statementPictures().installment;
  // The opening balance line: no date, period 0, the loan amount as balance.
  QLI.buffer().clear();
  QLI.SALDO = payroll::MSP.VALOR.get();
  RPT.CUOTA = zeroIn(installment);
  printBand(report, bands::kSchedule);

  const auto rows = static_cast<std::int32_t>(QLI.records());
  for (std::int32_t row = 1; row <= rows; ++row) {
    QLI.get(static_cast<std::size_t>(row));
    progress_.SetProgressTitle(phase_titles::kReport);
    progress_.AdvanceProgress();
    LOC.DESCRIPCION = "";
    if (!QLI.CONCEPTO.blank()) LOC.DESCRIPCION = conceptDescription(QLI.CONCEPTO.view());
    RPT.CPERIODO = row;
    RPT.CUOTA = installment.formatNumber(QLI.V_K.decimal() + QLI.V_I.decimal());
    printBand(report, bands::kSchedule);
  }
}

}  // namespace lnstm
