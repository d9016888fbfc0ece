// Qt's SQL drivers' own warnings kept off standard error (see
// driver_messages.h).
#include "payroll/data/driver_messages.h"

#include <QtGlobal>

#include <array>

namespace payroll::data::detail {
namespace {

QtMessageHandler handlerBefore = nullptr;

void filtered(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && isDriverWarning(message)) return;
  if (handlerBefore) handlerBefore(type, context, message);
}

}  // namespace

bool isDriverWarning(const QString& message) {
  // Some are written through QDebug, which quotes the text.
  QString text = message.trimmed();
  if (text.startsWith(u'"')) text.remove(0, 1);
  static const std::array<QLatin1String, 5> prefixes = {
      QLatin1String("QODBCResult::"), QLatin1String("QODBCDriver::"), QLatin1String("QMYSQLResult::"),
      QLatin1String("QMYSQLDriver::"), QLatin1String("Unable to free statement: ")};
  for (const QLatin1String& prefix : prefixes)
    if (text.startsWith(prefix)) return true;
  return false;
}

void dropDriverWarnings() {
  static const bool installed = [] {
    handlerBefore = qInstallMessageHandler(filtered);
    return true;
  }();
  (void)installed;
}

}  // namespace payroll::data::detail
