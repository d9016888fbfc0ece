// The printed statement, control by control: over a loan whose company,
// names and descriptions carry accents, the first page is read back from
// its page image and every band is checked against the layout: where each
// control's text stands, how it is aligned and what it shows, and that
// nothing else prints in the band (blank fields print nothing).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/printing/statement_pages.h"

namespace {

using rt::wmf::HAlign;
using rt::wmf::Page;
using namespace statement_pages;

constexpr HAlign L = HAlign::Left;
constexpr HAlign R = HAlign::Right;
constexpr HAlign C = HAlign::Center;
constexpr int kInset = 60;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class StatementLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    addRows(s, {
                   {2, 15, "C01", 100000, 30000, 1500, 1400000, "", "!"},
                   {3, 1, "", 100000, 28000, 1500, 1300000, "P", ""},
                   {3, 15, "ZZZ", 1300000, 26000, 0, 0, "", ""},
               });
    pages = printPages(s);
    ASSERT_EQ(pages.size(), 1u);
  }

  // Checks one band: every expected control, and no other text in the band.
  void checkBand(const char* band, int top, int height, const std::vector<Expected>& controls) {
    SCOPED_TRACE(band);
    const Page& page = pages.front();
    for (const Expected& e : controls) {
      SCOPED_TRACE(rt::toUtf8(e.text));
      const int x = referenceX(e);
      const auto run = runAt(page, x, e.y, e.naturalBox.empty() ? 0 : 2);
      std::string line;
      for (const auto& r : page.texts)
        if (r.y == e.y) line += " " + std::to_string(r.x) + ":[" + rt::toUtf8(r.text) + "]";
      ASSERT_TRUE(run.has_value()) << "no text at " << x << "," << e.y << "; the line holds" << line;
      EXPECT_EQ(run->text, e.text);
      EXPECT_EQ(run->align, e.align);
      EXPECT_EQ(run->font, rt::wmf::FontSpec{});
    }
    std::string all;
    for (const auto& r : runsBetween(page, top, top + height)) all += "[" + rt::toUtf8(r.text) + "]";
    EXPECT_EQ(runsBetween(page, top, top + height).size(), controls.size()) << all;
  }

  ConceptTable concepts{{{"C01", "Préstamo libre inversión cuota ordinaria"}}};
  statement_pages::FixtureLoan loan;
  lnstm::Statement s;
  std::vector<Page> pages;
};

TEST_F(StatementLayoutTest, PageHeader) {
  const int x = 365, y = 990;
  checkBand("PageHeader", y, 604, {
      {x + 31 + 3573 / 2 + 1, y + 21, C, cp1252("Compañía Ñandú S.A.")},
      {x + 6375, y + 21, L, "Pagina    1"},
      {x + 2094 + 3865 / 2 + 1, y + 198, C, "Impresion de Libranzas"},
      {x + 31, y + 198, L, "Sistema - Korvanet"},
      {x + 5979 + 760, y + 198, R, "Fecha :"},
      {x + 6760, y + 198, L, "14.03.2024"},
      {x + 31, y + 365, L, "Ref - Tnp:LNSMT"},
      {x + 1844, y + 365, L, "OPERADOR"},
      {x + 3000, y + 365, C, cp1252("Oficina Bogotá"), widest("s30")},
      {x + 5979 + 760, y + 365, R, "Hora :"},
      {x + 6760, y + 365, L, "14.25.36"},
  });
}

TEST_F(StatementLayoutTest, EmployeeBand) {
  const int x = kDetailX, y = kEmployeeY;
  checkBand("EmployeeBand", y, 240, {
      {x + 260, y + 10, R, "Empleado :", "Empleado :"},
      {x + 896, y + 10, L, "E100"},
      {x + 1823, y + 10, L, cp1252("Muñoz Peña José Ángel")},
  });
}

TEST_F(StatementLayoutTest, LoanBand) {
  const int x = kDetailX, y = kLoanY;
  auto label = [&](int lx, int ly, const char* text) { return Expected{x + lx, y + ly, R, text, text}; };
  checkBand("LoanBand", y, 1760, {
      label(542, 63, "Prestamo No. :"),
      {x + 1458, y + 63, L, "L-1"},
      label(5823, 63, "Plazo :"),
      {x + 6240, y + 63, L, "   12"},
      label(927, 250, "Clase :"),
      {x + 1458, y + 250, L, "PL01"},
      {x + 2094, y + 250, L, cp1252("Libre inversión")},
      label(615, 458, "Descripcion :"),
      {x + 1438, y + 458, L, cp1252("Préstamo de vivienda")},
      label(5438, 458, "Amortizacion :"),
      {x + 6240, y + 458, L, "   15"},
      label(458, 656, "Forma de Pago :"),
      {x + 1458, y + 656, L, "N"},  // first character only
      {x + 1635, y + 656, L, cp1252("Nómina")},
      {x + 6240, y + 656, L, " 2.50"},
      label(438, 854, "Valor Prestamo :"),
      {x + 1500, y + 854, L, "  1,500,000"},
      {x + 2875 + 1010, y + 854, R, "Fecha :"},
      {x + 3958, y + 854, L, "02.01.2021"},
      label(5510, 854, "Vlr Excento :"),
      {x + 6240, y + 854, L, "  500,000"},
      label(521, 1052, "Valor a Pagar :"),
      {x + 1510, y + 1052, L, "  1,487,000"},
      label(3323, 1052, "Aprobado :"),
      {x + 3958, y + 1052, L, "05.01.2021"},
      {x + 6240, y + 1052, L, "  0.35"},
      label(3365, 1229, "Iniciacion :"),
      {x + 3958, y + 1229, L, "15.01.2021"},
      label(375, 1573, "Fecha"),
      {x + 938, y + 1573, L, "Periodo"},
      label(1656, 1573, "Capital"),
      label(2323, 1573, "Intereses"),
      {x + 3229, y + 1573, L, "Cuota"},
      {x + 4177, y + 1573, L, "Saldo"},
      label(4990, 1573, "Seguro"),
      {x + 5865, y + 1573, L, "Asociado"},
  });
}

TEST_F(StatementLayoutTest, ScheduleBandLines) {
  const int x = kDetailX;
  // One line of the schedule: the right-aligned amounts end 60 inside the
  // box of their picture's longest display.
  auto amount = [&](int cx, int y, const char* picture, std::string shown) {
    return Expected{x + cx, y, R, std::move(shown), widest(picture), kInset};
  };
  auto date = [&](int y, const char* shown) { return amount(260, y, "d6.b", shown); };
  const int opening = kScheduleY + 21;
  checkBand("opening balance line", kScheduleY, kLineHeight, {
      {x + 1000, opening, L, "000"},
      amount(3969, opening, "n-12b", "   1,500,000"),
  });
  const int first = opening + kLineHeight;
  checkBand("row 1", kScheduleY + kLineHeight, kLineHeight, {
      date(first, "15.02.2021"),
      {x + 1000, first, L, "001"},
      amount(1417, first, "n-12b", blanks(5) + "100,000"),
      amount(2240, first, "n-11b", blanks(5) + "30,000"),
      amount(3073, first, "n12b", blanks(5) + "130,000"),
      amount(3969, first, "n-12b", "   1,400,000"),
      amount(4813, first, "n11b", blanks(6) + "1,500"),
      {x + 5625, first, L, "!"},
      {x + 5865, first, L, "C01"},
      {x + 6365, first, L, cp1252("Préstamo libre inver")},
  });
  const int second = first + kLineHeight;
  checkBand("row 2, no concept", kScheduleY + 2 * kLineHeight, kLineHeight, {
      date(second, "01.03.2021"),
      {x + 1000, second, L, "002"},
      amount(1417, second, "n-12b", blanks(5) + "100,000"),
      amount(2240, second, "n-11b", blanks(5) + "28,000"),
      amount(3073, second, "n12b", blanks(5) + "128,000"),
      amount(3969, second, "n-12b", "   1,300,000"),
      amount(4813, second, "n11b", blanks(6) + "1,500"),
  });
  const int third = second + kLineHeight;
  checkBand("row 3, unknown concept, zero balance and insurance", kScheduleY + 3 * kLineHeight, kLineHeight, {
      date(third, "15.03.2021"),
      {x + 1000, third, L, "003"},
      amount(1417, third, "n-12b", "   1,300,000"),
      amount(2240, third, "n-11b", blanks(5) + "26,000"),
      amount(3073, third, "n12b", "   1,326,000"),
      {x + 5865, third, L, "ZZZ"},
  });
}

TEST_F(StatementLayoutTest, ClosingBand) {
  const int x = kDetailX, y = kScheduleY + 4 * kLineHeight;
  auto total = [&](int cx, const char* picture, std::string shown) {
    return Expected{x + cx, y + 156, R, std::move(shown), widest(picture), kInset};
  };
  const std::string company = cp1252("Compañía Ñandú S.A.");
  checkBand("ClosingBand", y, 3594, {
      {x + 73, y + 156, R, "Totales ..", "Totales .."},
      total(1396, "n12b", "   1,400,000"),  // the "P" row's capital left out
      total(2219, "n11b", blanks(5) + "84,000"),
      total(3042, "n13b", "    1,584,000"),  // every row's installment
      total(4813, "n11b", blanks(6) + "3,000"),
      {x + 260, y + 490, L, cp1252("Señores")},
      {x + 260, y + 698, L, company},
      {x + 260, y + 917, L, "Departamento de Contabilidad"},
      {x + 260, y + 1188, L, cp1252("Los Autorizo para descontar de mi salario el valor del presente crédito que se me ha")},
      {x + 271, y + 1375, L, "concedido."},
      {x + 271, y + 1635, L, cp1252("En caso de retiro o cuando el crédito se haga exigible Autorizo para descontar de mis")},
      {x + 271, y + 1823, L, cp1252("prestaciones sociales e indemnización el saldo pendiente de esta obligación el cual")},
      {x + 271, y + 2031, L, "se hara efectivo cuando "},
      {x + 1563, y + 2031, L, company},
      {x + 4125, y + 2031, L, "lo determine."},
      {x + 271, y + 2323, L, "Si se requiere de cobro judicial reconocere a "},
      {x + 2635, y + 2323, L, company},
      {x + 271, y + 2521, L, "todo gasto que se incurra por el ejercicio de tal accion mas los intereses de mora"},
      {x + 271, y + 2729, L, cp1252("que señale la Ley.")},
      {x + 292 + 781, y + 3083, R, "Deudor "},
      {x + 1104, y + 3083, L, std::string(36, '_')},
      {x + 3427, y + 3083, L, "Codeudor "},
      {x + 3969, y + 3083, L, std::string(31, '_')},
      {x + 2406, y + 3281, L, "de"},
      {x + 3958, y + 3281, L, "cc."},
      {x + 5458, y + 3281, L, "de"},
  });
  const Page& page = pages.front();
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(page.lines[0], (rt::wmf::Line{x + 969, y + 83, x + 969 + 4917, y + 83, 0, 0}));
}

TEST_F(StatementLayoutTest, PageFooterPrintsNothing) {
  EXPECT_TRUE(runsBetween(pages.front(), 10500, 11000).empty());
}

}  // namespace
