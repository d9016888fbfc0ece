// What the output-device settings mean to the statement: which destination
// they name, and the replacement font they describe.
#pragma once

#include <string_view>

#include "payroll/records/records.h"
#include "runtime/report/report.h"

namespace lnstm {

// "Disco": printing through the generic printer into a file. The case
// must match; trailing blanks do not count.
bool isDiskDestination(std::string_view destino);
// "MetaFile" in any case: the page images are also exported.
bool isMetaFileDestination(std::string_view destino);

// The destination of the settings, parsed once when the printer is set up
// (the rules above): the call goes by it to the end, whatever the shared
// settings hold meanwhile.
enum class Destination { Printer, Disk, MetaFile };
Destination destinationOf(std::string_view destino);

// The font of SYF.TYPEFACE, FONTSIZE (points), FONTCOLOR (0x00BBGGRR) and
// FONTSTYLE (a weight and the style flags, as records.h gives them). A
// blank typeface, a size below one point or a weight of 0 take the
// report's defaults.
rt::report::Font fontFromSettings(const payroll::PrintSettings& settings);

}  // namespace lnstm
