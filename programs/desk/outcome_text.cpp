// The status line's account of a statement (see outcome_text.h).
#include "programs/desk/outcome_text.h"

#include "programs/desk/desk_models.h"
#include "payroll/print_setup/print_setup.h"

namespace app {
namespace {

// Turns the result of one statement call into a Spanish sentence for the status line.
// describeStatement names the loan and the employee and chooses the wording by outcome; for a
// statement produced, deliveryText adds where it went, with the help of the printer and pages
// texts. Names, paths and messages pass through visibleText before they join the sentence.
QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

QString printerText(const Delivery& d) {
  return d.printer.empty() ? QStringLiteral("la impresora predeterminada del sistema")
                           : QStringLiteral("la impresora %1").arg(visibleText(qs(d.printer)));
}

QString pagesText(const Delivery& d) {
  // A base of "/tmp/p" reads as "/tmp/p001.wmf…" with the index "/tmp/p.wsy".
  const QString base = visibleText(qs(d.outputBase));
  return QStringLiteral("páginas exportadas en ") + base + QStringLiteral("001.wmf… con el índice ") + base +
         QStringLiteral(".wsy");
}

// What was done with a statement produced, by the destination read as the
// statement read it.
QString deliveryText(const Delivery& d) {
  using payroll::Destination;
  // For MetaFile the pages count as exported even when printed is false, and printed only tells
  // whether paper followed. For Disk and Printer, false means that nothing was written or sent.
  // Printer leaves the switch for the return at the end.
  switch (payroll::destinationOf(d.destination)) {
    case Destination::MetaFile:
      return d.printed ? pagesText(d) + QStringLiteral(", e impreso en ") + printerText(d)
                       : pagesText(d) + QStringLiteral("; la vista previa se cerró sin imprimir");
    case Destination::Disk:
      return d.printed ? QStringLiteral("escrito en el archivo %1").arg(visibleText(qs(d.outputBase)))
                       : QStringLiteral("la vista previa se cerró sin imprimir: no se escribió el archivo %1")
                             .arg(visibleText(qs(d.outputBase)));
    case Destination::Printer: break;
  }
  return d.printed ? QStringLiteral("impreso en ") + printerText(d)
                   : QStringLiteral("la vista previa se cerró sin imprimir: no se envió nada a la impresora");
}

}  // namespace

QString describeStatement(const StatementResult& r, const QString& employee, const QString& loan) {
  // Both values go in with a single arg call, so a "%2" inside the loan's text is not taken for a
  // place to fill.
  const QString which =
      QStringLiteral("Estado del préstamo %1 del empleado %2").arg(visibleText(loan), visibleText(employee));
  // Line breaks are replaced before visibleText sees them: "a\nb" becomes "a · b" and the account
  // stays on one line.
  const QString message = visibleText(qs(r.message).replace(u'\n', QStringLiteral(" · ")));
  // The ending for the outcomes other than Produced: a full stop alone, or a colon and the message
  // with no full stop added.
  const QString tail = message.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + message;
  switch (r.outcome) {
    // Here the sentence is already complete with the delivery, so a message follows it as notices
    // instead of as the reason of a failure.
    case CallOutcome::Produced: {
      const QString done = which + QStringLiteral(": ") + deliveryText(r.delivery) + u'.';
      return message.isEmpty() ? done : done + QStringLiteral(" Avisos: ") + message;
    }
    case CallOutcome::EndedEarly: return which + QStringLiteral(": terminó antes de producirse") + tail;
    case CallOutcome::OutputFailed: return which + QStringLiteral(": se produjo, pero falló su salida") + tail;
    case CallOutcome::DataFailure: return which + QStringLiteral(": terminó por una falla de la base de datos") + tail;
    case CallOutcome::NotRun:
    case CallOutcome::Cancelled: return which + QStringLiteral(": no se produjo") + tail;
  }
  // Reached only with a value outside the enumerators handled above.
  return which;
}

}  // namespace app
