// Fixtures for the tests of the printed statement: a concept table in a
// temporary SQLite database, the example loan with every field shown, the run of
// the statement's printing into page images, and the page images read back
// into text runs and lines.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QTemporaryDir>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/report/report.h"
#include "runtime/text/codepage.h"
#include "runtime/wmf/metafile.h"
#include "statement/procedure/statement.h"
#include "tests/support/example_loan.h"
#include "tests/support/test_database.h"

namespace statement_pages {

inline std::string cp1252(const char* utf8) { return rt::fromUtf8(utf8); }

// A payroll database holding only the concepts, opened on this thread.
class ConceptTable {
 public:
  struct Concept {
    const char* code;
    const char* descriptionUtf8;
  };
  explicit ConceptTable(const std::vector<Concept>& concepts) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    namespace data = payroll::data;
    data::open((dir_.path() + "/payroll.sqlite").toStdString());
    data::createSchema();
    for (const Concept& c : concepts) {
      data::clear(data::File::CPT);
      payroll::CPT.CODE = c.code;
      payroll::CPT.DESCRIPCION = cp1252(c.descriptionUtf8);
      lnstm::test::insertRecord(data::File::CPT);
    }
    data::clear(data::File::CPT);
  }
  ~ConceptTable() { payroll::data::close(); }

 private:
  QTemporaryDir dir_;
};

// The loan, employee and globals every printed statement of the tests
// shows: the example loan, with a payment form longer than the one
// character its band prints, an exempt amount and an insurance factor so
// that every field of the loan's band prints.
inline void setFixtureLoan() {
  using namespace payroll;
  GLO.EMPRESA = cp1252("Compañía Ñandú S.A.");
  GLO.USUARIO = "OPERADOR";
  GLO.FECHA = rt::dayNumber(3, 14, 2024);
  GLO.HORA = rt::clockTime(14, 25, 36);
  clearRecord(MAM);
  MAM.DESCRIPCION = cp1252("Oficina Bogotá");
  lnstm::test::ExampleLoan example = lnstm::test::exampleLoan();
  example.loan.FORMAPAGO = "NQ";
  example.loan.VALOR = 1500000.0;
  example.loan.NONEXEMPT = 1000000.0;
  example.loan.I = 2.5;
  example.loan.FACTOR = 0.35;
  lnstm::test::placeInBuffers(example);
}

// The fixture loan and globals in place while it lives: a member declared
// before the Statement, so that the call's copy of the globals holds them.
struct FixtureLoan {
  FixtureLoan() { setFixtureLoan(); }
};

struct Row {
  int month, day;
  const char* conceptCode;
  std::int64_t capital, interest, insurance;
  double balance;
  const char* valPor;
  const char* paid;
};

inline void addRows(lnstm::Statement& s, const std::vector<Row>& rows) {
  auto& QLI = s.schedule().lines();
  for (const Row& r : rows) {
    QLI.buffer().clear();
    QLI.FECHA = rt::dayKey(r.month ? rt::dayNumber(r.month, r.day, 2021) : 0);
    QLI.CONCEPTO = r.conceptCode;
    QLI.V_K = r.capital;
    QLI.V_I = r.interest;
    QLI.V_S = r.insurance;
    QLI.SALDO = r.balance;
    QLI.VAL_POR = r.valPor;
    QLI.PAGADO = r.paid;
    QLI.add();
  }
}

// Opens the statement's report as the procedure does, runs PrintStatement,
// completes the last page and reads every page image back.
inline std::vector<rt::wmf::Page> printPages(lnstm::Statement& s) {
  s.output().OpenReport(s.report());
  s.output().reportRun()->directToPageQueue(s.output().pages());
  s.printing().PrintStatement(s.output().reportRun());
  s.output().reportRun()->completePage();
  std::vector<rt::wmf::Page> pages;
  for (std::size_t p = 1; p <= s.output().pages().records(); ++p) pages.push_back(s.output().pages().image(p).page());
  // Not marked for printing: closing prints nothing and cannot fail.
  static_cast<void>(s.output().reportRun()->close());
  return pages;
}

// The texts of the printed line that holds a run showing `text`, left to
// right, as the page shows them (blanks kept): a line found by what it
// shows, not by where the layout puts it. Empty when no run shows it.
inline std::vector<std::string> lineWith(const rt::wmf::Page& page, std::string_view text) {
  const auto found = std::find_if(page.texts.begin(), page.texts.end(), [&](const auto& r) { return r.text == text; });
  if (found == page.texts.end()) return {};
  std::vector<rt::wmf::TextRun> line;
  for (const auto& r : page.texts)
    if (r.y == found->y) line.push_back(r);
  std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  std::vector<std::string> texts;
  for (const auto& r : line) texts.push_back(r.text);
  return texts;
}

}  // namespace statement_pages
