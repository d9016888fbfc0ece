// The outcomes of the data library's calls and their texts (outcomes.h).
#include "application/data/outcomes.h"

#include "runtime/text/codepage.h"

namespace payroll::data::detail {

Outcome succeeded() { return {}; }
Outcome notFound() { return {Status::Missing, std::string(kNotFound)}; }
Outcome endOfRows() { return {Status::Missing, std::string(kEndOfRows)}; }
Outcome notOpen() { return {Status::Failed, std::string(kNotOpen)}; }
// Callers may pass text that has already been through oneLine, as engineReason's has: a second
// pass leaves it unchanged.
Outcome failed(std::string message) { return {Status::Failed, oneLine(message)}; }

Outcome refusedStatement(const QSqlError& error) {
  return failed(std::string(kSqlRefused) + " " + engineReason(error));
}

Outcome accessFailed(const Table& table, const QSqlError& error) {
  return failed(std::string(kAccessFailed) + " en la tabla " + std::string(table.name) + ": " +
                engineReason(error));
}

Outcome connectionLost(const Table& table) {
  return failed(std::string(kAccessFailed) + " en la tabla " + std::string(table.name) +
                ": se perdio la conexion con la base de datos");
}

std::string engineReason(const QSqlError& error) {
  // The engine's own text when there is one, else the driver's.
  QString text = error.databaseText().trimmed();
  // Each fallback is tried only once the text before it is blank after trimming, so the message
  // never ends in an empty reason.
  if (text.isEmpty()) text = error.text().trimmed();
  if (text.isEmpty()) text = QStringLiteral("sin detalle del motor de base de datos");
  return oneLine(rt::fromUtf8(text.toStdString()));
}

std::string oneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool pendingBlank = false;
  for (const char c : text) {
    // Taken as unsigned because accented Windows-1252 letters lie above 0x7F: as a signed char
    // they would be negative, pass the test below and be lost as blanks.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      // A blank is only noted here and written when a visible character follows, so a trailing run
      // is never written; a leading run is not even noted. "  a\r\n b " becomes "a b".
      pendingBlank = !line.empty();
      continue;
    }
    if (pendingBlank) line += ' ';
    pendingBlank = false;
    line += c;
  }
  return line;
}

}  // namespace payroll::data::detail
