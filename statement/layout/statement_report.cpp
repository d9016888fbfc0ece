// The loan statement's report layout, as data.
//
// Every position is in thousandths of an inch, relative to the band; a
// size of -1 is the control's natural size. Fixed texts are written here
// in UTF-8 and stored in Windows-1252, trailing blanks kept: the
// authorisation sentences are separate controls that print as stored.
// Fixed texts carry the generic labels ?STRING1, ?STRING2, ... in
// declaration order; the six texts that the font replacement must not
// reach (the title and five labels of LoanBand) carry none.
#include "statement/layout/statement_report.h"

#include <string>
#include <string_view>
#include <utility>

#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "statement/printing/report_names.h"

namespace lnstm {

namespace {

using rt::report::Align;
using rt::report::Band;
using rt::report::Control;
using rt::report::Font;
using rt::report::Report;
using rt::report::Source;

constexpr int kNatural = -1;
// The schedule's amounts and the closing band's totals share this inset, so that their right edges
// keep the same distance from their boxes.
constexpr int kRightInset = 60;  // right-aligned amounts end this far inside their box

// The statement's page: a sheet of 8.5 by 11 inches given by its own size,
// and the detail area where the detail bands flow (down to y 10479).
constexpr int kPaperWidth = 8500, kPaperHeight = 11000;
// The page header ends at 990 + 604 = 1594 and the page footer starts at 10500, so the area fits
// between them with 10 to spare above and 21 below. Moving either band means checking these
// numbers again.
constexpr int kDetailX = 354, kDetailY = 1604, kDetailWidth = 7781, kDetailHeight = 8875;

// The bands' heights, which decide how many lines a page holds
// (scheduleCapacity).
constexpr int kEmployeeHeight = 240;
constexpr int kLoanHeight = 1760;
constexpr int kScheduleHeight = 177;
constexpr int kClosingHeight = 3594;

// Builds a fresh value on each call: the report, the employee band and the title each get their
// own. Changing the font of one of them afterwards leaves the other two as they were.
Font statementFont() {
  Font font;
  font.face = "Arial";
  font.points = 8;
  font.weight = 400;
  font.italic = font.underline = font.strikeOut = false;
  font.color = 0;  // the default colour
  return font;
}

// field() takes its picture as a std::string, and a string_view does not convert to one
// implicitly; this spells the conversion out.
std::string picture(std::string_view code) { return std::string(code); }

// Adds the controls of one band in declaration order.
class BandBuilder {
 public:
  // Both references are kept, so the band and the counter must outlive the builder. The counter
  // belongs to the whole report, not to the band, which lets each builder go on from the number
  // where the last one stopped.
  BandBuilder(Band& band, int& stringCount) : band_(band), stringCount_(stringCount) {}

  Control& text(int x, int y, int w, int h, Align align, std::string_view utf8) {
    Control& c = unlabelledText(x, y, w, h, align, utf8);
    // Incremented before use, so the first label is ?STRING1. The page header has four such texts,
    // hence "Empleado :" in the employee band becomes ?STRING5 and "Descripcion :" in the loan
    // band ?STRING6. A text added or removed in between renumbers all that follow, and code that
    // finds a control by its label would then reach another one.
    c.label = "?STRING" + std::to_string(++stringCount_);
    return c;
  }

  // Leaves the label at its default and the counter untouched, so these texts use up no ?STRING
  // number. Turning one into text() would both label it and shift the later numbers.
  Control& unlabelledText(int x, int y, int w, int h, Align align, std::string_view utf8) {
    Control c;
    c.kind = Control::Kind::Text;
    place(c, x, y, w, h, align);
    c.text = rt::fromUtf8(utf8);
    return add(std::move(c));
  }

  // The label is the caller's and is not checked for duplicates: GLO:EMPRESA names one control in
  // the page header and three in the closing band. The inset stays 0 unless a right-aligned amount
  // passes kRightInset.
  Control& field(std::string label, Source source, std::string picture, int x, int y, int w, int h,
                 Align align, int inset = 0) {
    Control c;
    c.kind = Control::Kind::Field;
    c.label = std::move(label);
    c.source = std::move(source);
    c.picture = std::move(picture);
    c.inset = inset;
    place(c, x, y, w, h, align);
    return add(std::move(c));
  }

  Control& pageNumber(int x, int y, int w, int h) {
    Control c;
    c.kind = Control::Kind::PageNumber;
    c.label = "?PAGECOUNT";
    c.picture = "pPagina <<<#p";
    place(c, x, y, w, h, Align::Left);
    return add(std::move(c));
  }

  // The label is fixed because the report draws a single line, above the totals; a second call
  // would repeat ?LINE1.
  Control& line(int x, int y, int w, int h) {
    Control c;
    c.kind = Control::Kind::Line;
    c.label = "?LINE1";
    place(c, x, y, w, h, Align::Left);
    return add(std::move(c));
  }

 private:
  static void place(Control& c, int x, int y, int w, int h, Align align) {
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.align = align;
  }
  // The reference points into the band's vector, which may reallocate when the next control is
  // added. Use it at once, as the page header does to set the title's font, and do not keep it
  // across another call of the builder.
  Control& add(Control c) {
    band_.controls.push_back(std::move(c));
    return band_.controls.back();
  }

  Band& band_;
  int& stringCount_;
};

// Reads detailX and detailWidth from the report, so these must be set before a detail band is
// made. No y is set here: unlike the page header and footer, a detail band has no fixed place on
// the sheet but flows down the detail area.
Band detailBand(const Report& report, std::string_view name, int height, std::string label = {}) {
  Band band;
  band.name = name;
  band.kind = Band::Kind::Detail;
  band.label = std::move(label);
  band.x = report.detailX;
  band.width = report.detailWidth;
  band.height = height;
  return band;
}

using rt::report::bind;
// One-letter names keep each control on one line of the tables below; N stands in the width and
// height places.
constexpr int N = kNatural;
constexpr Align L = Align::Left;
constexpr Align R = Align::Right;
constexpr Align C = Align::Center;

// Control positions count from the band's corner: the title at y 198 lies 990 + 198 = 1188 below
// the top of the sheet.
Band pageHeader(const ReportSources& s, int& strings) {
  Band band;
  band.name = bands::kPageHeader;
  band.kind = Band::Kind::PageHeader;
  band.x = 365, band.y = 990, band.width = 7813, band.height = 604;
  BandBuilder b(band, strings);
  const payroll::Globals& GLO = s.GLO;
  b.field("GLO:EMPRESA", bind(GLO.EMPRESA), "s40", 31, 21, 3573, 135, C);
  b.pageNumber(6375, 21, 1031, 135);
  b.unlabelledText(2094, 198, 3865, 135, C, "Impresion de Libranzas").font = statementFont();
  b.text(31, 198, N, N, L, "Sistema - Korvanet");
  b.text(5979, 198, 760, 135, R, "Fecha :");
  b.field("GLO:FECHA", bind(GLO.FECHA), "d6.", 6760, 198, 917, 135, L);
  b.text(31, 365, N, N, L, "Ref - Tnp:LNSMT");
  b.field("GLO:USUARIO", bind(GLO.USUARIO), "s12", 1844, 365, N, N, L);
  b.field("MAM:DESCRIPCION", bind(payroll::MAM.DESCRIPCION), "s30", 3000, 365, N, N, C);
  b.text(5979, 365, 760, 135, R, "Hora :");
  b.field("GLO:HORA", bind(GLO.HORA), "t4.", 6760, 365, 917, 135, L);
  return band;
}

Band employeeBand(const Report& report, const ReportSources& s, int& strings) {
  Band band = detailBand(report, bands::kEmployee, kEmployeeHeight);
  // The other detail bands set no font of their own.
  band.font = statementFont();
  BandBuilder b(band, strings);
  b.text(260, 10, N, N, R, "Empleado :");
  b.field("MSP:EMPLEADO", bind(payroll::MSP.EMPLEADO), "s12", 896, 10, N, N, L);
  b.field("LOC:APELLNOMB", bind(s.LOC.APELLNOMB), "s35", 1823, 10, N, N, L);
  return band;
}

Band loanBand(const Report& report, const ReportSources& s, int& strings) {
  Band band = detailBand(report, bands::kLoan, kLoanHeight, "?UNNAMED");
  BandBuilder b(band, strings);
  // The loan, its class and its form of payment are bound to the global payroll records, while the
  // computed values come through the ReportSources argument.
  payroll::MSPRecord& MSP = payroll::MSP;
  b.unlabelledText(542, 63, N, N, R, "Prestamo No. :");
  b.field("MSP:N_PRESTAMO", bind(MSP.N_PRESTAMO), "s12", 1458, 63, N, N, L);
  b.unlabelledText(5823, 63, N, N, R, "Plazo :");
  b.field("MSP:PLAZO", bind(MSP.PLAZO), "n5", 6240, 63, N, N, L);
  b.unlabelledText(927, 250, N, N, R, "Clase :");
  b.field("MSP:CLASE_PRE", bind(MSP.CLASE_PRE), "s4", 1458, 250, N, N, L);
  b.field("CMP:DESCRIPCION", bind(payroll::CMP.DESCRIPCION), "s25", 2094, 250, N, N, L);
  b.text(615, 458, N, N, R, "Descripcion :");
  b.field("MSP:DESCRIPCION", bind(MSP.DESCRIPCION), "s30", 1438, 458, N, N, L);
  b.unlabelledText(5438, 458, N, N, R, "Amortizacion :");
  b.field("MSP:AMORTIZACION", bind(MSP.AMORTIZACION), "n5", 6240, 458, N, N, L);
  b.text(458, 656, N, N, R, "Forma de Pago :");
  b.field("MSP:FORMAPAGO", bind(MSP.FORMAPAGO), "s1", 1458, 656, N, N, L);
  b.field("FPF:DESCRIPCION", bind(payroll::FPF.DESCRIPCION), "s20", 1635, 656, N, N, L);
  b.field("MSP:I", bind(MSP.I), "n5.2", 6240, 656, N, N, L);
  b.unlabelledText(438, 854, N, N, R, "Valor Prestamo :");
  b.field("MSP:VALOR", bind(MSP.VALOR), "n11", 1500, 854, N, N, L);
  b.text(2875, 854, 1010, 177, R, "Fecha :");
  b.field("MSP:F_PRESTAMO", bind(MSP.F_PRESTAMO), "d6.", 3958, 854, N, N, L);
  b.text(5510, 854, N, N, R, "Vlr Excento :");
  b.field("RPT:VLR_EXC", bind(s.RPT.VLR_EXC), picture(pictures::kExempt), 6240, 854, N, N, L);
  b.text(521, 1052, N, N, R, "Valor a Pagar :");
  b.field("RPT:VALOR", bind(s.RPT.VALOR), picture(pictures::kAmountToPay), 1510, 1052, N, N, L);
  b.text(3323, 1052, N, N, R, "Aprobado :");
  b.field("MSP:F_APROBADO", bind(MSP.F_APROBADO), "d6.", 3958, 1052, N, N, L);
  b.field("MSP:FACTOR", bind(MSP.FACTOR), "n6.2", 6240, 1052, N, N, L);
  b.text(3365, 1229, N, N, R, "Iniciacion :");
  b.field("MSP:F_INICIO", bind(MSP.F_INICIO), "d6.", 3958, 1229, N, N, L);
  // From here on, the headings of the columns that scheduleBand fills. They live in another band
  // than their amounts, so moving a column means changing both: "Seguro" at 4990 belongs to
  // QLI:V_S at 4813.
  b.text(375, 1573, N, N, R, "Fecha");
  b.text(938, 1573, N, N, L, "Periodo");
  b.text(1656, 1573, N, N, R, "Capital");
  b.text(2323, 1573, N, N, R, "Intereses");
  b.text(3229, 1573, N, N, L, "Cuota");
  b.text(4177, 1573, N, N, L, "Saldo");
  b.text(4990, 1573, N, N, R, "Seguro");
  b.text(5865, 1573, N, N, L, "Asociado");
  return band;
}

// One printed row: every control sits at y 21 and is bound to the single current QLI row or to
// values that go with it. The band's height is therefore the row pitch that scheduleCapacity
// counts with.
Band scheduleBand(const Report& report, const ReportSources& s, int& strings) {
  Band band = detailBand(report, bands::kSchedule, kScheduleHeight);
  BandBuilder b(band, strings);
  const QLIRow& QLI = s.QLI;
  b.field("QLI:FECHA", bind(QLI.FECHA), "d6.b", 260, 21, N, N, R, kRightInset);
  b.field("RPT:CPERIODO", bind(s.RPT.CPERIODO), "n03", 1000, 21, N, N, L);
  b.field("QLI:V_K", bind(QLI.V_K), "n-12b", 1417, 21, N, N, R, kRightInset);
  b.field("QLI:V_I", bind(QLI.V_I), "n-11b", 2240, 21, N, N, R, kRightInset);
  b.field("RPT:CUOTA", bind(s.RPT.CUOTA), picture(pictures::kInstallment), 3073, 21, N, N, R, kRightInset);
  b.field("QLI:SALDO", bind(QLI.SALDO), "n-12b", 3969, 21, N, N, R, kRightInset);
  b.field("QLI:V_S", bind(QLI.V_S), "n11b", 4813, 21, N, N, R, kRightInset);
  b.field("QLI:PAGADO", bind(QLI.PAGADO), "s1", 5625, 21, N, N, L);
  b.field("QLI:CONCEPTO", bind(QLI.CONCEPTO), "s4", 5865, 21, N, N, L);
  b.field("LOC:DESCRIPCION", bind(s.LOC.DESCRIPCION), "s20", 6365, 21, N, N, L);
  return band;
}

Band closingBand(const Report& report, const ReportSources& s, int& strings) {
  Band band = detailBand(report, bands::kClosing, kClosingHeight, "?UNNAMED:2");
  BandBuilder b(band, strings);
  // field() takes its source by value and moves it into the control, so each of the three mentions
  // of the company gets a binding of its own.
  const auto empresa = [&s] { return bind(s.GLO.EMPRESA); };
  b.line(969, 83, 4917, 0);
  b.text(73, 156, N, N, R, "Totales ..");
  // Each total stands under its column with the same alignment and inset: x 1396 for QLI:V_K at
  // 1417, 2219 for QLI:V_I at 2240, 3042 for RPT:CUOTA at 3073 and 4813 for QLI:V_S at 4813. The
  // balance column has no total.
  b.field("RPT:V_KT", bind(s.RPT.V_KT), picture(pictures::kCapitalTotal), 1396, 156, N, N, R, kRightInset);
  b.field("RPT:V_IT", bind(s.RPT.V_IT), picture(pictures::kInterestTotal), 2219, 156, N, N, R, kRightInset);
  b.field("RPT:VTOTAL", bind(s.RPT.VTOTAL), picture(pictures::kInstallmentTotal), 3042, 156, N, N, R, kRightInset);
  b.field("RPT:V_ST", bind(s.RPT.V_ST), picture(pictures::kInsuranceTotal), 4813, 156, N, N, R, kRightInset);
  b.text(260, 490, 979, 177, L, "Señores");
  b.field("GLO:EMPRESA", empresa(), "s40", 260, 698, 4990, 177, L);
  b.text(260, 917, 2969, 177, L, "Departamento de Contabilidad");
  // Each printed line is a separate control, broken by hand: this sentence goes on with
  // "concedido." at y 1375. Rewording one line means choosing the breaks again.
  b.text(260, 1188, 7438, 177, L,
         "Los Autorizo para descontar de mi salario el valor del presente crédito que se me ha");
  b.text(271, 1375, N, N, L, "concedido.");
  b.text(271, 1635, 7438, 177, L,
         "En caso de retiro o cuando el crédito se haga exigible Autorizo para descontar de mis");
  b.text(271, 1823, 7438, 177, L,
         "prestaciones sociales e indemnización el saldo pendiente de esta obligación el cual");
  b.text(271, 2031, N, N, L, "se hara efectivo cuando ");
  // The company's name is set into the sentence, between two fixed texts on the same y. Its box
  // ends at 1563 + 2531 = 4094, just before the text at 4125.
  b.field("GLO:EMPRESA", empresa(), "s40", 1563, 2031, 2531, 177, L);
  b.text(4125, 2031, N, N, L, "lo determine.");
  b.text(271, 2323, N, N, L, "Si se requiere de cobro judicial reconocere a ");
  b.field("GLO:EMPRESA", empresa(), "s40", 2635, 2323, 2521, 177, L);
  b.text(271, 2521, 7438, 177, L,
         "todo gasto que se incurra por el ejercicio de tal accion mas los intereses de mora");
  b.text(271, 2729, N, N, L, "que señale la Ley.");
  b.text(292, 3083, 781, 177, R, "Deudor ");
  // The temporary string lives until the end of this statement, and text() has converted it into
  // the control by then, so the view passed never dangles.
  b.text(1104, 3083, N, N, L, std::string(36, '_'));
  b.text(3427, 3083, N, N, L, "Codeudor ");
  b.text(3969, 3083, N, N, L, std::string(31, '_'));
  b.text(2406, 3281, N, N, L, "de");
  b.text(3958, 3281, N, N, L, "cc.");
  b.text(5458, 3281, N, N, L, "de");
  return band;
}

// Has no controls, and so needs neither sources nor the label counter; it only marks the strip
// from 10500 to 10656.
Band pageFooter() {
  Band band;
  band.name = bands::kPageFooter;
  band.kind = Band::Kind::PageFooter;
  band.x = 354, band.y = 10500, band.width = 7823, band.height = 156;
  return band;
}

}  // namespace

// The order matters twice: the detail area is set before the bands that copy its x and width, and
// the bands are built in the order that gives the ?STRING labels their numbers. The counter is
// local, so each report made starts again at ?STRING1.
std::unique_ptr<Report> makeStatementReport(const ReportSources& statement) {
  auto report = std::make_unique<Report>();
  report->paperWidth = kPaperWidth, report->paperHeight = kPaperHeight;
  report->paperType = rt::report::kPaperOfItsOwnSize;
  report->detailX = kDetailX, report->detailY = kDetailY;
  report->detailWidth = kDetailWidth, report->detailHeight = kDetailHeight;
  report->font = statementFont();
  int strings = 0;
  report->bands.push_back(pageHeader(statement, strings));
  report->bands.push_back(employeeBand(*report, statement, strings));
  report->bands.push_back(loanBand(*report, statement, strings));
  report->bands.push_back(scheduleBand(*report, statement, strings));
  report->bands.push_back(closingBand(*report, statement, strings));
  report->bands.push_back(pageFooter());
  return report;
}

// With the heights above, the first page has 8875 - 240 - 1760 = 6875 for the schedule, where 38
// whole rows of 177 fit; a later page has all 8875, enough for 50; a first page that also takes
// the closing band has 3281, enough for 18.
ScheduleCapacity scheduleCapacity(const Report& report) {
  const auto heightOf = [&report](std::string_view name) {
    for (const Band& band : report.bands)
      if (band.kind == Band::Kind::Detail && band.name == name) return band.height;
    // A band that is not in the report takes no room.
    return 0;
  };
  const int above = heightOf(bands::kEmployee) + heightOf(bands::kLoan);
  const int line = heightOf(bands::kSchedule);
  ScheduleCapacity capacity;
  capacity.firstPage = rt::report::detailCapacity(report, line, above);
  capacity.laterPages = rt::report::detailCapacity(report, line);
  // The closing band prints below the rows, but only the room it takes counts here, so its height
  // is added to what stands above them.
  capacity.firstPageWithClosing = rt::report::detailCapacity(report, line, above + heightOf(bands::kClosing));
  return capacity;
}

}  // namespace lnstm
