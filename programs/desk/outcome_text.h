// The status line's account of one statement printed from the desk: what
// really came of it, from the outcome and from where the call says its
// statement went (printed on which printer, written to which file, its
// pages exported, or the preview left without printing).
#pragma once

#include <QString>

#include "programs/call/statement_call.h"

namespace app {

QString describeStatement(const StatementResult& result, const QString& employee, const QString& loan);

}  // namespace app
