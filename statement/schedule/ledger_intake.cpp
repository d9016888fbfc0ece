// Ledger intake: the loan's recorded movements become rows of the schedule
// queue QLI (one per date, each amount in the column of its kind) and
// future amounts in QCP (one per date), whose total WRK.FUT_PENDING holds.
// The movements are posted in an order of their own values (by date, then
// kind, then the rest of the row), never in the order the database hands
// them, which a server's plan or collation decides.
#include "statement/schedule/schedule.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "statement/way_out/way_out.h"
#include "statement/progress/progress.h"
#include "statement/schedule/loan_rules.h"
#include "statement/schedule/schedule_queries.h"
#include "statement/schedule/schedule_terms.h"

namespace lnstm {

namespace data = payroll::data;
using payroll::LIB;
using payroll::MSP;

// The amount of a movement is queued for the balance, whatever its kind.
// A later movement of a date already queued joins that date's amount, and
// WRK.FUT_PENDING receives exactly what the queue receives (the whole-unit
// amount), so that the queue and the pending total always agree: the
// future amounts take out of WRK.FUT_PENDING only what the queue held,
// and a difference would stay there for the rest of the schedule and hold
// down every later capital.
void Schedule::QueueFutureAmount(const String<8>& key) {
  const Decimal11 amount = KeptLedgerAmount();
  QCP.FECHA = key;
  if (QCP.getByKey()) {
    QCP.VLRFUT = FutureAmountOfDate(QCP.VLRFUT, amount, key);
    QCP.put();
  } else {
    QCP.VLRFUT = amount.value();
    QCP.add();
  }
  WRK.FUT_PENDING += static_cast<double>(amount);
}

namespace {

// The kinds in the order of the row's columns (capital, interest,
// insurance), then the kinds that fill none. The payroll writes an
// installment's movements in this order, so the last one read, whose
// concept and paid mark the row shows, stays the one it always was.
int kindRank(const payroll::LIBRecord& m) { return static_cast<int>(schedule::movementKindOf(m.TIPO.view())); }

// The order the movements are posted in (one comes before another when
// its key is less): by date, then by kind, then by the row's texts (byte
// by byte) and amounts, so that only rows equal in all that is posted are
// left in the order they came, and which of them comes last changes
// nothing. docs/schedule.md gives the rule.
auto postingKey(const payroll::LIBRecord& m) {
  return std::make_tuple(m.FECHA.dayNumber(), kindRank(m), m.TIPO.view(), m.CONCEPTO.view(), m.VAL_POR.view(),
                         m.ESTADO.view(), m.VALOR.get(), m.VALOR_ALT.get(), m.VALOR_P.get());
}

// The movements in the order of their keys, those of equal keys in the
// order they came. The records are large: their places are sorted by the
// keys, each worked out once (they view the records, which stay put),
// and each record is moved once.
std::vector<payroll::LIBRecord> inPostingOrder(std::vector<payroll::LIBRecord> movements) {
  std::vector<decltype(postingKey(movements.front()))> keys;
  keys.reserve(movements.size());
  for (const payroll::LIBRecord& m : movements) keys.push_back(postingKey(m));
  std::vector<std::size_t> order(movements.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<payroll::LIBRecord> sorted;
  sorted.reserve(movements.size());
  for (const std::size_t i : order) sorted.push_back(std::move(movements[i]));
  return sorted;
}

}  // namespace

// Every row is read (and counted on the progress) before any is posted,
// then they are posted in the order of their keys.
std::vector<payroll::LIBRecord> Schedule::ReadLedger() {
  std::vector<payroll::LIBRecord> movements;
  schedule::issueQuery(*SQL, data::File::LIB, schedule::ledgerQuery(MSP.EMPLEADO, MSP.N_PRESTAMO),
                       wayOut_, schedule::ledgerKeys(MSP.EMPLEADO.view(), MSP.N_PRESTAMO.view()));
  for (;;) {
    const data::Outcome row = data::next(data::File::LIB);
    if (row.failed()) wayOut_.EndOnDataFailure(row.message);
    if (!row.ok()) break;

    // Every row read is one step, kept or not.
    progress_.SetProgressTitle(phase_titles::kLedger);
    progress_.AdvanceProgress();
    movements.push_back(LIB);
  }
  return inPostingOrder(std::move(movements));
}

void Schedule::LoadLedger() {
  WRK.FUT_PENDING = 0;
  for (const payroll::LIBRecord& movement : ReadLedger()) {
    // The buffer holds the movement being posted, and after the intake the
    // last one, as when each was posted as it was read.
    LIB = movement;
    if (LIB.VALOR_ALT > 0) LIB.VALOR = LIB.VALOR_ALT.get();
    if (LIB.ESTADO.blank()) continue;

    const rt::String<8> key = rt::dayKey(LIB.FECHA.dayNumber());
    QLI.FECHA = key;
    if (QLI.getByKey()) {
      PostLedgerMovement();
      QLI.put();
    } else {
      QLI.clear();
      QLI.FECHA = key;
      PostLedgerMovement();
      QLI.add();
    }
    QueueFutureAmount(key);
  }
}

// Each kind replaces its column: the row keeps the last movement of a kind
// read for the date, and the concept and paid mark of the last movement.
// An amount the column cannot hold ends the statement.
void Schedule::PostLedgerMovement() {
  switch (schedule::movementKindOf(LIB.TIPO)) {
    case schedule::MovementKind::Capital:
      QLI.V_K = rt::sameText(LIB.VAL_POR, "P") ? LedgerAmount(LIB.VALOR_P.get(), "LIB.VALOR_P") : KeptLedgerAmount();
      QLI.VAL_POR = LIB.VAL_POR.view();
      break;
    case schedule::MovementKind::Interest: QLI.V_I = KeptLedgerAmount(); break;
    case schedule::MovementKind::Insurance: QLI.V_S = KeptLedgerAmount(); break;
    case schedule::MovementKind::Other: break;
  }
  QLI.CONCEPTO = LIB.CONCEPTO.view();
  QLI.PAGADO = LIB.VALOR_ALT > 0 ? "!" : "";
}

}  // namespace lnstm
