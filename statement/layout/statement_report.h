// The loan statement's report, as data: the page, the font, the six bands
// and every control with its position, size, text, variable, picture,
// alignment and field label, in declaration order.
#pragma once

#include <memory>

#include "runtime/report/report.h"

namespace lnstm {

class Statement;

// Builds the report bound by reference to the statement's own variables
// (its QLI buffer, RPT and LOC fields), to the call's copy of the globals
// (GLO), and to the record buffers of the calling thread (MSP, CMP, FPF,
// MAM).
std::unique_ptr<rt::report::Report> makeStatementReport(Statement& statement);

}  // namespace lnstm
