// The desk's queries on its own read-only connection (see desk_reader.h).
#include "programs/desk/desk_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "payroll/data/connection.h"
#include "payroll/data/dialect.h"
#include "payroll/data/outcomes.h"
#include "payroll/data/data_library.h"

namespace app {
namespace {

namespace detail = payroll::data::detail;

// A query of a read that failed, with the driver's error: the read tells
// a lost connection from a refusal by it.
struct QueryFailed {
  QSqlError error;
};

[[noreturn]] void refuse(const QSqlQuery& query) { throw QueryFailed{query.lastError()}; }

// A query of a read. Only SQLite streams its rows here: Qt's PostgreSQL
// driver, reading row by row, takes a connection the server has ended for
// a result of no rows, without an error; whole results report it.
QSqlQuery newQuery(const detail::SeparateConnection& connection) {
  QSqlQuery q(connection.database());
  q.setForwardOnly(detail::readsResultsAsTheyStream(connection.engine()));
  return q;
}

// A result read to its end, or the failure that cut it short: rows that
// stopped coming are no shorter list.
void checkReadToTheEnd(const QSqlQuery& query) {
  if (query.lastError().isValid()) refuse(query);
}

std::string reasonOf(const QSqlError& error) {
  const QString text = error.text().trimmed();
  return text.isEmpty() ? std::string("sin detalle del motor de base de datos") : text.toStdString();
}

// Without trailing blanks, as keys compare; leading blanks are part of it.
QString text(const QSqlQuery& q, int column) {
  QString s = q.value(column).toString();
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
  return QDate::fromString(v.toString().trimmed().left(10), Qt::ISODate);
}

QString connectionName(const DeskReader* reader) {
  return QStringLiteral("lnstm-desk-%1").arg(reinterpret_cast<quintptr>(reader), 0, 16);
}

}  // namespace

std::optional<std::string> refusedDatabaseFile(const std::string& target) {
  if (payroll::data::isServerAddress(target)) return std::nullopt;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return std::nullopt;  // the opening says why
  if (!S_ISREG(st.st_mode))
    return "La base de datos " + target +
           " no es un archivo regular: una FIFO, un dispositivo o una carpeta no se abren como base de datos";
  return std::nullopt;
}

namespace {

std::optional<std::pair<unsigned long long, unsigned long long>> identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::pair{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

std::string mustReopenText(const std::string& target, const std::string& why) {
  return "La base de datos " + target + " " + why + ": ábrala de nuevo (Ctrl+O o Archivo ▸ Recientes)";
}

}  // namespace

DeskReader::DeskReader(const std::string& target) : target_(target) {
  if (const std::optional<std::string> refused = refusedDatabaseFile(target)) throw std::runtime_error(*refused);
  reconnect();
}

DeskReader::~DeskReader() = default;

void DeskReader::reconnect() const {
  connection_.reset();  // its name is free again before it is taken anew
  if (!payroll::data::isServerAddress(target_)) {
    const auto identity = identityOf(target_);
    file_ = identity ? std::optional<FileIdentity>(FileIdentity{identity->first, identity->second}) : std::nullopt;
  }
  connection_ = std::make_unique<detail::SeparateConnection>(target_, connectionName(this), /*readOnly=*/true);
}

void DeskReader::checkSource() const {
  if (payroll::data::isServerAddress(target_)) return;
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0)
    throw ReadFailure(mustReopenText(target_, errno == ENOENT ? "ya no existe" : std::string("no se puede leer: ") +
                                                                               std::strerror(errno)),
                      true);
  if (!S_ISREG(st.st_mode)) throw ReadFailure(mustReopenText(target_, "ya no es un archivo regular"), true);
  if (::access(target_.c_str(), R_OK) != 0)
    throw ReadFailure(mustReopenText(target_, std::string("ya no se puede leer: ") + std::strerror(errno)), true);
  const bool same = file_ && file_->device == static_cast<unsigned long long>(st.st_dev) &&
                    file_->inode == static_cast<unsigned long long>(st.st_ino);
  if (same && connection_) return;
  try {
    reconnect();
  } catch (const std::exception& e) {
    throw ReadFailure(mustReopenText(target_, std::string("fue reemplazada y el archivo nuevo no se abre: ") + e.what()),
                      true);
  }
  replaced_ = replaced_ || !same;
}

bool DeskReader::sourceReplaced() {
  const bool was = replaced_;
  replaced_ = false;
  return was;
}

// A read on the connection, after the file's checks. A connection that
// the server ended is made again and the read run once more; a failure
// then, or of any other kind, is the read's.
template <class Rows, class Read>
Rows DeskReader::reading(const char* what, Read read) const {
  checkSource();
  for (int attempt = 0;; ++attempt) {
    QSqlError error;
    try {
      if (!connection_) reconnect();
      return read(*connection_);
    } catch (const QueryFailed& failed) {
      error = failed.error;
    } catch (const std::exception& e) {  // the reconnection
      throw ReadFailure("Se perdió la conexión con la base de datos " + target_ +
                            " y no se pudo restablecer (" + e.what() +
                            "). Actualice las listas (F5) cuando vuelva, o ábrala de nuevo (Ctrl+O)",
                        false);
    }
    const bool lost = !connection_->database().isOpen() ||
                      detail::errorKind(error, connection_->engine(), connection_->throughOdbc()) ==
                          detail::ErrorKind::ConnectionLost;
    if (!lost || attempt > 0)
      throw ReadFailure(std::string("No se pudo leer ") + what, false, reasonOf(error));
    connection_.reset();  // made again at the next attempt
  }
}

std::vector<EmployeeRow> DeskReader::employees() const {
  return reading<std::vector<EmployeeRow>>("los empleados", [](const detail::SeparateConnection& connection) {
    QSqlQuery q = newQuery(connection);
    if (!q.exec(QStringLiteral("SELECT CODE, SURNAMES, NAMES FROM EMP"))) refuse(q);
    std::vector<EmployeeRow> rows;
    while (q.next()) rows.push_back({text(q, 0), text(q, 1), text(q, 2)});
    checkReadToTheEnd(q);
    return rows;
  });
}

std::vector<LoanRow> DeskReader::loansOf(const QStringList& employees) const {
  return reading<std::vector<LoanRow>>("los préstamos", [&](const detail::SeparateConnection& connection) {
    return readLoans(connection, employees);
  });
}

namespace {

// From this many employees on, their loans are read in one query of every
// loan and kept for those named, rather than by one query each: "every
// loan of everyone found" over a large payroll is one round trip, not one
// per employee.
constexpr qsizetype kOneQueryFrom = 64;

const QString& loanColumns() {
  static const QString columns = QStringLiteral(
      "SELECT M.EMPLEADO, M.N_PRESTAMO, M.CLASE_PRE, C.DESCRIPCION, M.VALOR, "
      "M.F_PRESTAMO, M.F_INICIO, M.PLAZO, M.DEBT_TOTAL, M.PAID_TOTAL "
      "FROM MSP M LEFT JOIN CMP C ON C.CODE = M.CLASE_PRE ");
  return columns;
}

LoanRow loanRow(const QSqlQuery& q) {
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
  if (debt && paid) r.balance = *debt - *paid;
  return r;
}

// One query of every loan by number; the rows of the employees named, in
// the order named, each employee's by loan number.
std::vector<LoanRow> readLoansOfMany(const detail::SeparateConnection& connection, const QStringList& employees) {
  QSqlQuery q = newQuery(connection);
  if (!q.exec(loanColumns() + QStringLiteral("ORDER BY M.N_PRESTAMO"))) refuse(q);
  QHash<QString, std::vector<LoanRow>> byEmployee;
  for (const QString& code : employees) byEmployee.insert(code, {});
  while (q.next()) {
    const auto found = byEmployee.find(text(q, 0));
    if (found != byEmployee.end()) found->push_back(loanRow(q));
  }
  checkReadToTheEnd(q);
  std::vector<LoanRow> rows;
  for (const QString& code : employees) {
    std::vector<LoanRow>& own = byEmployee[code];
    std::move(own.begin(), own.end(), std::back_inserter(rows));
    own.clear();  // an employee named twice is listed once
  }
  return rows;
}

std::vector<LoanRow> readLoansOneByOne(const detail::SeparateConnection& connection, const QStringList& employees) {
  QSqlQuery q = newQuery(connection);
  // The code's marker as the engine and the path need it (dialect.h).
  const QString code = detail::textParameter(connection.engine(), connection.throughOdbc());
  if (!q.prepare(loanColumns() + QStringLiteral("WHERE M.EMPLEADO = %1 ORDER BY M.N_PRESTAMO").arg(code)))
    refuse(q);
  std::vector<LoanRow> rows;
  for (const QString& employee : employees) {
    q.bindValue(0, employee);
    if (!q.exec()) refuse(q);
    while (q.next()) rows.push_back(loanRow(q));
    checkReadToTheEnd(q);
  }
  return rows;
}

}  // namespace

std::vector<LoanRow> DeskReader::readLoans(const detail::SeparateConnection& connection,
                                          const QStringList& employees) const {
  return employees.size() >= kOneQueryFrom ? readLoansOfMany(connection, employees)
                                           : readLoansOneByOne(connection, employees);
}

std::vector<PageHeaderRow> DeskReader::pageHeaders() const {
  return reading<std::vector<PageHeaderRow>>("los encabezados", [](const detail::SeparateConnection& connection) {
    QSqlQuery q = newQuery(connection);
    if (!q.exec(QStringLiteral("SELECT CODE, DESCRIPCION FROM MAM ORDER BY CODE"))) refuse(q);
    std::vector<PageHeaderRow> rows;
    while (q.next()) rows.push_back({text(q, 0), text(q, 1)});
    checkReadToTheEnd(q);
    return rows;
  });
}

}  // namespace app
