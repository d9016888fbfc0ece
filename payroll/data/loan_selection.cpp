// Selecting the loans of a run of statements (see loan_selection.h).
#include "payroll/data/loan_selection.h"

#include <algorithm>

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "payroll/data/connection.h"
#include "payroll/data/dialect.h"
#include "payroll/data/outcomes.h"
#include "runtime/text/fixed_text.h"

namespace payroll::data {
namespace {

struct Condition {
  const char* column;
  const std::optional<std::string>* value;
};

// Keys are written without trailing blanks (see boundValue); a code given
// with them names the same record.
QString bound(const std::string& code) { return QString::fromStdString(std::string(rt::trimRight(code))); }

Outcome selectionFailed(const QSqlError& error) {
  return detail::failed("Error de acceso a la base de datos al seleccionar los prestamos: " +
                        detail::engineReason(error));
}

// Whether a row holds exactly the codes asked for, and (with a payroll
// type) is joined to its own employee: compared here, character for
// character, since the table's collation may let the database match
// another case, another accent or a trailing blank. The columns are those
// of selectLoans' statement: the loan's key and class, then the
// employee's code and payroll type.
bool holdsExactly(const QSqlQuery& query, const LoanFilter& filter) {
  const auto is = [&](int column, const std::optional<std::string>& code) {
    return !code || (!query.value(column).isNull() && query.value(column).toString() == bound(*code));
  };
  if (!is(0, filter.employee) || !is(2, filter.loanClass)) return false;
  if (!filter.payrollType) return true;
  return !query.value(3).isNull() && query.value(3).toString() == query.value(0).toString() &&
         is(4, filter.payrollType);
}

}  // namespace

LoanSelection selectLoans(const LoanFilter& filter) {
  LoanSelection selection;
  if (!isOpen()) {
    selection.outcome = detail::notOpen();
    return selection;
  }
  const Condition conditions[] = {
      {"MSP.EMPLEADO", &filter.employee},
      {"MSP.CLASE_PRE", &filter.loanClass},
      {"EMP.TIPO_NOM", &filter.payrollType},
  };
  QString sql = QStringLiteral("SELECT MSP.EMPLEADO, MSP.N_PRESTAMO, MSP.CLASE_PRE") +
                (filter.payrollType ? QStringLiteral(", EMP.CODE, EMP.TIPO_NOM") : QString()) +
                QStringLiteral(" FROM MSP");
  if (filter.payrollType) sql += QStringLiteral(" JOIN EMP ON EMP.CODE = MSP.EMPLEADO");
  QStringList where;
  const QString marker = detail::textParameter(engine(), throughOdbc());
  for (const Condition& c : conditions)
    if (*c.value) where << QString::fromLatin1(c.column) + QStringLiteral(" = ") + marker;
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  sql += QStringLiteral(" ORDER BY MSP.EMPLEADO, MSP.N_PRESTAMO");

  // Read whole before anything else runs on the connection.
  QSqlQuery query(detail::database());
  query.setForwardOnly(true);
  if (!query.prepare(sql)) {
    selection.outcome = selectionFailed(query.lastError());
    return selection;
  }
  int position = 0;
  for (const Condition& c : conditions)
    if (*c.value) query.bindValue(position++, bound(**c.value));
  if (!query.exec()) {
    selection.outcome = selectionFailed(query.lastError());
    return selection;
  }
  while (query.next())
    if (holdsExactly(query, filter))
      selection.loans.push_back({query.value(0).toString().toStdString(), query.value(1).toString().toStdString()});
  if (query.lastError().isValid()) {
    selection.outcome = selectionFailed(query.lastError());
    selection.loans.clear();
    return selection;
  }
  // The engines order texts by their own collations; the run's order (and
  // so the names two colliding loans get) must not depend on the engine.
  std::sort(selection.loans.begin(), selection.loans.end());
  return selection;
}

}  // namespace payroll::data
