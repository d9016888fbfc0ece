// Ledger intake: the loan's recorded movements become rows of the schedule
// queue QLI (one per date, each amount in the column of its kind) and
// future amounts in QCP (one per date), whose total WRK.FUT_PENDING holds.
#include "statement/schedule/schedule.h"

#include "payroll_data/libraries/data_library.h"
#include "payroll_data/records/records.h"
#include "statement/procedure/way_out.h"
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

void Schedule::LoadLedger() {
  WRK.FUT_PENDING = 0;
  schedule::issueQuery(*SQL, data::File::LIB, schedule::ledgerQuery(MSP.EMPLEADO, MSP.N_PRESTAMO));

  for (;;) {
    const data::Outcome row = data::next(data::File::LIB);
    if (row.failed()) wayOut_.EndOnDataFailure(row.message);
    if (!row.ok()) break;

    // Every row read is one step, kept or not.
    progress_.SetProgressTitle(schedule::kLedgerPhaseTitle);
    progress_.AdvanceProgress();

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
