// The desk's queries on its own read-only connection (see desk_reader.h).
#include "application/desk/desk_reader.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <stdexcept>

#include "application/data/connection.h"
#include "application/data/dialect.h"

namespace app {
namespace {

// Runs the desk's SELECTs on the one connection the reader owns and turns their rows into plain
// structs. A failed prepare or exec ends here, in a runtime_error built from the caller's wording
// and the query's own last error. The column helpers that follow settle blanks, NULLs and
// malformed values, so callers meet empty strings, null dates or nullopt and no driver types.
// Loans are read by one prepared statement, run again for each employee.
[[noreturn]] void refuse(const char* what, const QSqlQuery& query) {
  throw std::runtime_error(std::string("No se pudo leer ") + what + ": " +
                           query.lastError().text().trimmed().toStdString());
}

// Without trailing blanks, as keys compare; leading blanks are part of it.
QString text(const QSqlQuery& q, int column) {
  QString s = q.value(column).toString();
  // Only spaces are cut: "A1  " gives "A1", and a field of nothing but spaces gives an empty
  // string.
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == u' ') --n;
  s.truncate(n);
  return s;
}

// NULL reads as zero, as everywhere in the payroll data; a value that is
// not a number is no number at all.
std::optional<double> number(const QSqlQuery& q, int column) {
  const QVariant v = q.value(column);
  if (v.isNull()) return 0.0;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<qint64> whole(const QSqlQuery& q, int column) {
  const QVariant v = q.value(column);
  if (v.isNull()) return 0;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// A DATE column (PostgreSQL) or its ISO text (SQLite).
QDate date(const QSqlQuery& q, int column) {
  const QVariant v = q.value(column);
  if (v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDate) return v.toDate();
  // Ten characters are the day alone: "2024-03-15 00:00:00" gives 2024-03-15. Text that is no ISO
  // date gives a null QDate.
  return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

// Qt keeps connections by name for the whole process; the object's address in hexadecimal differs
// between readers that exist at the same time.
QString connectionName(const DeskReader* reader) {
  return QStringLiteral("lnstm-desk-%1").arg(reinterpret_cast<quintptr>(reader), 0, 16);
}

}  // namespace

DeskReader::DeskReader(const std::string& target)
    : target_(target),
      connection_(std::make_unique<payroll::data::detail::SeparateConnection>(target, connectionName(this),
                                                                               /*readOnly=*/true)) {}

// Defined here because the unique_ptr must see SeparateConnection complete to delete it, and the
// header only declares it.
DeskReader::~DeskReader() = default;

std::vector<EmployeeRow> DeskReader::employees() const {
  QSqlQuery q(connection_->database());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT CODE, SURNAMES, NAMES FROM EMP"))) refuse("los empleados", q);
  std::vector<EmployeeRow> rows;
  while (q.next()) rows.push_back({text(q, 0), text(q, 1), text(q, 2)});
  return rows;
}

std::vector<LoanRow> DeskReader::loansOf(const QStringList& employees) const {
  QSqlQuery q(connection_->database());
  q.setForwardOnly(true);
  // The code's marker as the engine and the path need it (dialect.h).
  const QString code = payroll::data::detail::textParameter(connection_->engine(), connection_->throughOdbc());
  // The LEFT JOIN keeps a loan whose class has no row in CMP; its description comes back NULL and
  // reads as empty.
  if (!q.prepare(QStringLiteral("SELECT M.EMPLEADO, M.N_PRESTAMO, M.CLASE_PRE, C.DESCRIPCION, M.VALOR, "
                                "M.F_PRESTAMO, M.F_INICIO, M.PLAZO, M.DEBT_TOTAL, M.PAID_TOTAL "
                                "FROM MSP M LEFT JOIN CMP C ON C.CODE = M.CLASE_PRE "
                                "WHERE M.EMPLEADO = %1 ORDER BY M.N_PRESTAMO")
                     .arg(code)))
    refuse("los préstamos", q);
  std::vector<LoanRow> rows;
  // The rows follow the order of the list given, and a code given twice has its loans listed
  // twice.
  for (const QString& employee : employees) {
    q.bindValue(0, employee);
    if (!q.exec()) refuse("los préstamos", q);
    while (q.next()) {
      LoanRow r;
      r.employee = text(q, 0);
      r.number = text(q, 1);
      r.loanClass = text(q, 2);
      r.classDescription = text(q, 3);
      r.amount = number(q, 4);
      r.loanDate = date(q, 5);
      r.firstInstallment = date(q, 6);
      r.term = whole(q, 7);
      const std::optional<double> debt = number(q, 8);
      const std::optional<double> paid = number(q, 9);
      // Debt 1000 and paid 250 leave 750; a NULL paid counts as zero and leaves 1000. If either
      // column is not a number there is no balance.
      if (debt && paid) r.balance = *debt - *paid;
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

std::vector<PageHeaderRow> DeskReader::pageHeaders() const {
  QSqlQuery q(connection_->database());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT CODE, DESCRIPCION FROM MAM ORDER BY CODE"))) refuse("los encabezados", q);
  std::vector<PageHeaderRow> rows;
  while (q.next()) rows.push_back({text(q, 0), text(q, 1)});
  return rows;
}

}  // namespace app
