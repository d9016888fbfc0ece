// The report engine on a statement of 40 pages: the schedule printed band
// by band through the statement's own routines, each page laid out and
// written as a page image. Reports pages per second and bytes per page.
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/report/report.h"
#include "statement/procedure/statement.h"

namespace {

// Page 1 holds the opening line and 37 rows, every later page 50: 38 full
// pages after the first and 25 rows with the closing band make 40 pages.
constexpr int kRows = 37 + 38 * 50 + 25;
constexpr std::size_t kPages = 40;

void fillSchedule(lnstm::Statement& s) {
  auto& QLI = s.schedule().lines();
  payroll::MSP.VALOR = 198700000.0;
  payroll::EMP.SURNAMES = "Perez Gomez";
  payroll::EMP.NAMES = "Juan";
  payroll::GLO.EMPRESA = "Empresa de prueba S.A.";
  double balance = payroll::MSP.VALOR.get();
  for (int row = 0; row < kRows; ++row) {
    QLI.buffer().clear();
    QLI.FECHA = rt::dayKey(rt::dayNumber(1, 15 + 15 * row, 2021));
    QLI.V_K = 100000.0;
    QLI.V_I = 12345.0 + row;
    QLI.V_S = 850.0;
    balance -= 100000.0;
    QLI.SALDO = balance;
    QLI.add();
  }
}

void StatementOf40Pages(benchmark::State& state) {
  std::size_t pages = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<lnstm::Statement>();
    fillSchedule(*s);
    state.ResumeTiming();

    s->output().OpenReport(s->report());
    s->output().reportRun()->directToPageQueue(s->output().pages());
    s->printing().PrintStatement(s->output().reportRun());
    s->output().reportRun()->completePage();

    state.PauseTiming();
    if (s->output().pages().records() != kPages) state.SkipWithError("the statement is not 40 pages long");
    for (std::size_t p = 1; p <= s->output().pages().records(); ++p) bytes += s->output().pages().image(p).read().size();
    pages += s->output().pages().records();
    s.reset();  // closes the run: removes the page images
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = pages ? static_cast<double>(bytes) / static_cast<double>(pages) : 0.0;
}
BENCHMARK(StatementOf40Pages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
