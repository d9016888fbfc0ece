// The statement's body and totals: what PrintStatement, SumLedger and
// PrintCommitments compute and print, read back from the page images.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>

#include "payroll/records/records.h"
#include "runtime/windows/windows.h"
#include "statement/progress/progress_window.h"
#include "tests/printing/statement_pages.h"

namespace {

using rt::wmf::Page;
using namespace statement_pages;

std::string padLeft(const std::string& s, std::size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

class PrintStatementTest : public ::testing::Test {
 protected:
  ConceptTable concepts{{{"C01", "Préstamo libre inversión cuota ordinaria"}}};
  statement_pages::FixtureLoan loan;
  lnstm::Statement s;
};

TEST_F(PrintStatementTest, AnEmptyScheduleShowsAmountZeroBlankTotalsAndNoLines) {
  const std::vector<Page> pages = printPages(s);
  ASSERT_EQ(pages.size(), 1u);
  const Page& page = pages[0];
  EXPECT_EQ(lineWith(page, "Valor a Pagar :"),
            (std::vector<std::string>{"Valor a Pagar :", padLeft("0", 11), "Aprobado :", "05.01.2021", "  0.35"}));
  EXPECT_EQ(rt::trimRight(s.printing().variables().VLR_EXC.view()), "  500,000");
  // No schedule line, not even the opening balance's; the closing band
  // follows the loan band, its totals row showing only its label.
  EXPECT_EQ(lineWith(page, "000"), std::vector<std::string>{});
  EXPECT_EQ(lineWith(page, "Totales .."), std::vector<std::string>{"Totales .."});
  for (const std::string_view total : {s.printing().variables().V_KT.view(), s.printing().variables().V_IT.view(), s.printing().variables().V_ST.view(), s.printing().variables().VTOTAL.view()})
    EXPECT_TRUE(rt::isBlank(total));
  EXPECT_EQ(s.printing().variables().CPERIODO, 0);
}

TEST_F(PrintStatementTest, TotalsLeaveCapitalOfPRowsOutOfTheAmountToPay) {
  struct Case {
    const char* valPor;
    const char* capitalTotal;  // RPT:V_KT
    const char* amountToPay;   // RPT:VALOR
  };
  const Case cases[] = {
      {"P", "100,000", "153,000"},  // paid otherwise: out of the capital to pay
      {"p", "150,000", "203,000"},  // only the upper-case letter counts
      {"", "150,000", "203,000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("VAL_POR '") + c.valPor + "'");
    lnstm::Statement st;
    addRows(st, {
                    {2, 15, "", 100000, 30000, 2000, 900000, "", ""},
                    {3, 1, "", 50000, 20000, 1000, 850000, c.valPor, ""},
                });
    const std::vector<Page> pages = printPages(st);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(st.printing().variables().V_KT.view(), padLeft(c.capitalTotal, 12));
    EXPECT_EQ(st.printing().variables().V_IT.view(), padLeft("50,000", 11));
    EXPECT_EQ(st.printing().variables().V_ST.view(), padLeft("3,000", 11));
    EXPECT_EQ(st.printing().variables().VTOTAL.view(), padLeft("200,000", 13)) << "every row's installment counts";
    EXPECT_EQ(st.printing().variables().VALOR.view(), padLeft(c.amountToPay, 11));
    // The row's own line shows its capital and installment whatever VAL_POR holds.
    EXPECT_EQ(lineWith(pages[0], "002"),
              (std::vector<std::string>{"01.03.2021", "002", padLeft("50,000", 12), padLeft("20,000", 11),
                                        padLeft("70,000", 12), padLeft("850,000", 12), padLeft("1,000", 11)}));
  }
}

TEST_F(PrintStatementTest, ZeroAmountsPrintBlankAndWideTotalsDropTheirSeparators) {
  struct Case {
    const char* name;
    int rows;
    std::int64_t capital, interest;
    const char* valPor;
    std::string capitalTotal, installmentTotal, amountToPay;
  };
  const Case cases[] = {
      {"zero", 2, 0, 0, "", std::string(12, ' '), std::string(13, ' '), padLeft("0", 11)},
      // 199,999,999,998 is too wide for "n13b" with its separators and
      // shows without them; paid otherwise, it is not part of the amount
      // to pay.
      {"past the separators", 2, 99999999999, 0, "P", std::string(12, ' '), " 199999999998", padLeft("0", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lnstm::Statement st;
    std::vector<Row> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back({2 + i / 2, i % 2 == 0 ? 15 : 28, "", c.capital, c.interest, 0, 0, c.valPor, ""});
    addRows(st, rows);
    const std::vector<Page> pages = printPages(st);
    EXPECT_EQ(st.printing().variables().V_KT.view(), c.capitalTotal);
    EXPECT_EQ(st.printing().variables().VTOTAL.view(), c.installmentTotal);
    EXPECT_EQ(st.printing().variables().VALOR.view(), c.amountToPay);
    if (c.capital == 0) {
      // A line of zeros shows its date and period only; the opening line
      // its period and the loan amount as balance.
      EXPECT_EQ(lineWith(pages[0], "000"), (std::vector<std::string>{"000", "   1,500,000"}));
      EXPECT_EQ(lineWith(pages[0], "001"), (std::vector<std::string>{"15.02.2021", "001"}));
    }
  }
}

// A total, an installment or the amount to pay that its picture has no
// room for would print "#" where the statement gives a figure: the
// statement is refused, naming the amount, the loan and the value.
TEST_F(PrintStatementTest, AmountsTheirPicturesCannotShowRefuseTheStatement) {
  struct Case {
    const char* name;
    int rows;
    std::int64_t capital, interest, insurance;
    const char* valPor;
    std::string refused;
  };
  const std::string ofTheLoan = " (empleado E100, prestamo L-1): ";
  const Case cases[] = {
      {"amount to pay", 2, 99999999999, 0, 0, "",
       "el valor a pagar" + ofTheLoan + "'199999999998' no cabe en las 11 posiciones en que se imprime"},
      {"capital total", 12, 99999999999, 0, 0, "",
       "el total de capital" + ofTheLoan + "'1099999999989' no cabe en las 12 posiciones en que se imprime"},
      {"interest total", 2, 0, 60000000000, 0, "",
       "el total de intereses" + ofTheLoan + "'120000000000' no cabe en las 11 posiciones en que se imprime"},
      {"insurance total", 2, 0, 0, 60000000000, "",
       "el total de seguros" + ofTheLoan + "'120000000000' no cabe en las 11 posiciones en que se imprime"},
      {"installment total", 101, 99999999999, 0, 0, "P",
       "el total de cuotas" + ofTheLoan + "'10099999999899' no cabe en las 13 posiciones en que se imprime"},
      {"installment", 1, -99999999999, -1, 0, "",
       "la cuota del 15.02.2021" + ofTheLoan + "'-100000000000' no cabe en las 12 posiciones en que se imprime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    payroll::GlobalFault = payroll::CallFault::None;
    const rt::ThreadMessages said;
    lnstm::Statement st;
    std::vector<Row> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back({2 + i / 2 % 10, i % 2 == 0 ? 15 : 28, "", c.capital, c.interest, c.insurance, 0, c.valPor, ""});
    addRows(st, rows);
    EXPECT_THROW(printPages(st), lnstm::ExitStatementSignal);
    EXPECT_EQ(payroll::GlobalFault, payroll::CallFault::Data);
    EXPECT_EQ(said.text(), "Valor no valido en " + c.refused + "\n");
  }
}

TEST_F(PrintStatementTest, ConceptDescriptionsComeFromCptOnlyForNonBlankConcepts) {
  // A control that notes, as each schedule line prints, what the concept
  // buffer and the description hold.
  struct Seen {
    std::int32_t period;
    std::string cptCode, description;
  };
  std::vector<Seen> seen;
  for (auto& band : s.report().bands) {
    if (band.name != "ScheduleBand") continue;
    rt::report::Control spy;
    spy.kind = rt::report::Control::Kind::Field;
    spy.picture = "s1";
    spy.source = [&] {
      seen.push_back({s.printing().variables().CPERIODO, std::string(payroll::CPT.CODE.view()), std::string(s.printing().locals().DESCRIPCION.view())});
      return rt::report::Value(std::string());
    };
    band.controls.push_back(spy);
  }
  addRows(s, {
                 {2, 15, "C01", 1, 1, 0, 0, "", ""},
                 {3, 1, "    ", 1, 1, 0, 0, "", ""},  // blank: CPT is not touched
                 {3, 15, "ZZZ", 1, 1, 0, 0, "", ""},  // unknown: the buffer is cleared
                 {4, 1, "C01", 1, 1, 0, 0, "", ""},
             });
  const std::vector<Page> pages = printPages(s);
  const std::string cut30 = cp1252("Préstamo libre inversión cuota");
  ASSERT_EQ(seen.size(), 5u);
  const Seen expected[] = {{0, "", ""}, {1, "C01", cut30}, {2, "C01", ""}, {3, "", ""}, {4, "C01", cut30}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(seen[i].period, expected[i].period);
    EXPECT_EQ(seen[i].cptCode, expected[i].cptCode);
    EXPECT_EQ(seen[i].description, expected[i].description);
  }
  // The description, cut to its control, beside the concept; none beside
  // a blank concept.
  const std::vector<std::string> first = lineWith(pages[0], "001");
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[first.size() - 2], "C01");
  EXPECT_EQ(first.back(), cp1252("Préstamo libre inver"));
  EXPECT_EQ(lineWith(pages[0], "002").back(), padLeft("2", 12)) << "the line ends with its installment";
}

TEST_F(PrintStatementTest, EmployeeNameJoinsSurnamesAndNamesCutAt50Shown35) {
  const std::string longSurnames = cp1252("Fernández de Córdoba y Ávila Montes");  // 35
  const std::string longNames = cp1252("María de los Ángeles Inés");           // 25
  struct Case {
    std::string surnames, names, joined;
  };
  const Case cases[] = {
      {cp1252("Muñoz Peña   "), cp1252("José  "), cp1252("Muñoz Peña José")},
      {"", cp1252("José"), cp1252(" José")},  // blank surnames: begins with one blank
      {longSurnames, longNames, (longSurnames + " " + longNames).substr(0, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::toUtf8(c.joined));
    payroll::EMP.SURNAMES = c.surnames;
    payroll::EMP.NAMES = c.names;
    lnstm::Statement st;
    const std::vector<Page> pages = printPages(st);
    EXPECT_EQ(st.printing().locals().APELLNOMB.view(), c.joined);
    EXPECT_EQ(lineWith(pages[0], "E100"), (std::vector<std::string>{"Empleado :", "E100", c.joined.substr(0, 35)}));
  }
}

TEST_F(PrintStatementTest, EachScheduleRowAdvancesTheProgressUnderItsTitle) {
  addRows(s, {
                 {2, 15, "", 1, 1, 0, 0, "", ""},
                 {3, 1, "", 1, 1, 0, 0, "", ""},
                 {3, 15, "", 1, 1, 0, 0, "", ""},
             });
  printPages(s);
  EXPECT_EQ(s.progress().locals().RECS_CYCLE, 3);
  EXPECT_EQ(s.progress().window().title(), "Generando Reporte");
  EXPECT_EQ(s.printing().variables().CPERIODO, 3);
  EXPECT_EQ(s.schedule().lines().FECHA.view(), rt::dayKey(rt::dayNumber(3, 15, 2021)).view()) << "the last row stays in the buffer";
}

}  // namespace
