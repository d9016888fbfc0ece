// A small report of the engine tests' own, so that the engine is tested on
// a layout that only they rely on: an A4 page with a header (a labelled
// text, a title with its own font, the page number and a company field
// with accents), a labelled head band, a row band showing its number, a
// labelled closing band with a rule line, and an empty footer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/text/fixed_text.h"

namespace small_report {

inline constexpr int kPaperType = 9;  // A4
inline constexpr int kPaperWidth = 8268, kPaperHeight = 11693;
inline constexpr int kDetailY = 1200, kDetailHeight = 9500;
inline constexpr int kHeadHeight = 1000, kRowHeight = 200, kClosingHeight = 3000;

inline constexpr const char* kHead = "Head";
inline constexpr const char* kRow = "Row";
inline constexpr const char* kClosing = "Closing";

// The texts of the page that the tests look for.
inline constexpr const char* kTitle = "Informe de prueba";   // unlabelled, its own font
inline constexpr const char* kSystem = "Sistema de prueba";  // labelled, the report's font
inline constexpr const char* kHeading = "Encabezado";        // unlabelled in the labelled head band
inline constexpr const char* kTotals = "Totales ..";         // labelled, in the closing band
inline const std::string kCompany = rt::fromUtf8("Compañía Ñandú S.A.");

// The report bound to its two fields: it must not be copied or moved
// while a run of it is open (its controls read the fields by reference).
class SmallReport {
 public:
  SmallReport() {
    company_ = kCompany;
    report_.paperType = kPaperType;
    report_.paperWidth = kPaperWidth, report_.paperHeight = kPaperHeight;
    report_.detailX = 400, report_.detailY = kDetailY, report_.detailWidth = 7400;
    report_.detailHeight = kDetailHeight;
    report_.bands = {pageHeader(), head(), row(), closing(), pageFooter()};
  }
  SmallReport(const SmallReport&) = delete;
  SmallReport& operator=(const SmallReport&) = delete;

  const rt::report::Report& report() const { return report_; }
  // The number the row band shows next.
  void setRowNumber(int n) { number_ = n; }

  // The head, `rows` rows numbered 1.., the closing band, the last page.
  void print(rt::report::ReportRun& run, int rows) {
    run.printBand(kHead);
    for (int i = 1; i <= rows; ++i) {
      number_ = i;
      run.printBand(kRow);
    }
    run.printBand(kClosing);
    run.completePage();
  }

 private:
  using Band = rt::report::Band;
  using Control = rt::report::Control;

  static Control text(std::string label, int x, int y, const char* utf8) {
    Control c;
    c.kind = Control::Kind::Text;
    c.label = std::move(label);
    c.x = x, c.y = y;
    c.text = rt::fromUtf8(utf8);
    return c;
  }

  static Band detail(const char* name, int height, std::string label = {}) {
    Band band;
    band.name = name;
    band.kind = Band::Kind::Detail;
    band.label = std::move(label);
    band.x = 400, band.width = 7400, band.height = height;
    return band;
  }

  Band pageHeader() const {
    Band band;
    band.name = "PageHeader";
    band.kind = Band::Kind::PageHeader;
    band.x = 400, band.y = 500, band.width = 7400, band.height = 600;
    Control title = text("", 2500, 200, kTitle);
    rt::report::Font own;
    own.face = "Liberation Sans";
    own.points = 8;
    title.font = own;
    band.controls.push_back(std::move(title));
    band.controls.push_back(text("?STRING1", 30, 200, kSystem));
    Control number;
    number.kind = Control::Kind::PageNumber;
    number.label = "?PAGECOUNT";
    number.x = 6000, number.y = 20, number.width = 1000, number.height = 135;
    number.picture = "pPagina <<<#p";
    band.controls.push_back(std::move(number));
    Control company;
    company.kind = Control::Kind::Field;
    company.label = "GLO:EMPRESA";
    company.x = 30, company.y = 20, company.width = 3500, company.height = 135;
    company.picture = "s40";
    company.source = rt::report::bind(company_);
    band.controls.push_back(std::move(company));
    return band;
  }

  static Band head() {
    Band band = detail(kHead, kHeadHeight, "?HEAD");
    band.controls.push_back(text("", 30, 100, kHeading));
    return band;
  }

  Band row() const {
    Band band = detail(kRow, kRowHeight);
    Control number;
    number.kind = Control::Kind::Field;
    number.label = "ROW:NUMBER";
    number.x = 30, number.y = 20;
    number.picture = "n03";
    number.source = rt::report::bind(number_);
    band.controls.push_back(std::move(number));
    return band;
  }

  static Band closing() {
    Band band = detail(kClosing, kClosingHeight, "?CLOSING");
    Control rule;
    rule.kind = Control::Kind::Line;
    rule.label = "?LINE1";
    rule.x = 30, rule.y = 50, rule.width = 5000, rule.height = 0;
    band.controls.push_back(std::move(rule));
    band.controls.push_back(text("?STRING2", 30, 150, kTotals));
    return band;
  }

  static Band pageFooter() {
    Band band;
    band.name = "PageFooter";
    band.kind = Band::Kind::PageFooter;
    band.x = 400, band.y = 11000, band.width = 7400, band.height = 150;
    return band;
  }

  rt::String<40> company_;
  std::int32_t number_ = 0;
  rt::report::Report report_;
};

}  // namespace small_report
