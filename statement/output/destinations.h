// What the output-device settings mean to the statement: the steps of the
// destination they name (payroll::destinationOf reads it), and the
// replacement font they describe.
#pragma once

#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/report/report.h"

namespace lnstm {

// What a destination adds to the preview and the print: the export step
// of each, chosen here by the destination alone.
struct DestinationSteps {
  bool printsIntoFile = false;  // the printer pointed at the generic printer and SYF.TMPFILE
  bool exportsPages = false;    // the page images exported to SYF.TMPFILE before the preview
};
DestinationSteps stepsOf(payroll::Destination destination);

// The font of SYF.TYPEFACE, FONTSIZE (points), FONTCOLOR (0x00BBGGRR) and
// FONTSTYLE (a weight and the style flags, as records.h gives them). A
// blank typeface, a size below one point or a weight of 0 take those of
// `own`, the font the report's layout states for itself (the statement's
// layout states it; the output does not).
rt::report::Font fontFromSettings(const payroll::PrintSettings& settings, const rt::report::Font& own);

}  // namespace lnstm
