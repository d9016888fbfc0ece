// The warnings Qt's SQL drivers write of their own.
//
// Owns the rule that keeps them off standard error: a driver warns of
// every statement the database refuses and of every statement handle it
// cannot free on a connection that has gone; the data library reports each
// failure itself, on one line, so the drivers' copies are dropped. Every
// other message of Qt goes on to the handler that was there before.
#pragma once

#include <QString>

namespace payroll::data::detail {

// Whether a message is one of the drivers' own warnings.
bool isDriverWarning(const QString& message);

// Installs the filter in front of Qt's message handler (once); every
// connection's opening does, so whatever host opens the database gets it.
void dropDriverWarnings();

}  // namespace payroll::data::detail
