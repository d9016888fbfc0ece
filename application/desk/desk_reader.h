// The desk's own reading of the payroll database: the employees, the loans
// of some of them with their class, and the page-header records.
//
// It reads on a connection of its own (read-only, named after the reader),
// never on the data library's connection of the thread, which belongs to
// the statements the desk runs: the lists never disturb a statement's
// buffers, results or error state, and a statement never disturbs the
// lists. Every value that varies is a bound parameter.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace payroll::data::detail {
class SeparateConnection;
}

namespace app {

struct EmployeeRow {
  QString code;
  QString surnames;
  QString names;
};

struct LoanRow {
  QString employee;
  QString number;
  QString loanClass;
  QString classDescription;  // empty when the class is not in CMP
  std::optional<double> amount;  // nullopt: the column holds no number
  QDate loanDate;                // null: no date
  QDate firstInstallment;
  std::optional<qint64> term;
  std::optional<double> balance;  // recorded debt less what was paid
};

struct PageHeaderRow {
  QString code;
  QString description;
};

class DeskReader {
 public:
  // Opens the database (a SQLite file that must exist, or a PostgreSQL
  // address; the password only from PGPASSWORD or ~/.pgpass). Throws
  // std::runtime_error with the reason, in Spanish.
  explicit DeskReader(const std::string& target);
  ~DeskReader();
  DeskReader(const DeskReader&) = delete;
  DeskReader& operator=(const DeskReader&) = delete;

  const std::string& target() const { return target_; }

  // Every employee (thousands, not millions: the desk searches them in
  // memory). Throws std::runtime_error when the table cannot be read.
  std::vector<EmployeeRow> employees() const;
  // The loans of the employees named, in the order named, each
  // employee's by loan number.
  std::vector<LoanRow> loansOf(const QStringList& employees) const;
  // The MAM records by code; empty when the table has none.
  std::vector<PageHeaderRow> pageHeaders() const;

 private:
  std::string target_;
  std::unique_ptr<payroll::data::detail::SeparateConnection> connection_;
};

}  // namespace app
