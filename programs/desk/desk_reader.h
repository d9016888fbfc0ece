// The desk's own reading of the payroll database: the employees, the loans
// of some of them with their class, and the page-header records.
//
// It reads on a connection of its own (read-only, named after the reader),
// never on the data library's connection of the thread, which belongs to
// the statements the desk runs: the lists never disturb a statement's
// buffers, results or error state, and a statement never disturbs the
// lists. Every value that varies is a bound parameter.
//
// A connection that the server ended (the server stopped and came back,
// the session terminated) is made again once, at the next read; when that
// fails too the read says that the database must be opened again. A SQLite
// file is checked before every read: one that is gone, no longer readable
// or no longer a regular file fails the read; one replaced by another file
// at its name is opened afresh, and the read says so (sourceReplaced), so
// the lists never show the old file's data as current.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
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

// A read that failed, with the reason in Spanish, followed by the engine's
// own text when the engine refused the read. `reopen` says that the
// database cannot be read again as it is: it must be opened again.
struct ReadFailure : std::runtime_error {
  ReadFailure(const std::string& what, bool reopen, const std::string& engine = {})
      : std::runtime_error(engine.empty() ? what : what + ": " + engine),
        mustReopen(reopen),
        lead(what),
        engineText(engine) {}
  bool mustReopen;
  std::string lead;        // the Spanish part
  std::string engineText;  // empty: none
};

// Why a SQLite database is refused before it is opened: not a regular file
// (a FIFO or a device would hold the opening for good); nullopt when it is
// one, when there is none (the opening says so), or when the target is a
// server's address.
std::optional<std::string> refusedDatabaseFile(const std::string& target);

class DeskReader {
 public:
  // Opens the database (a SQLite file that must exist and be a regular
  // file, or a server's address; the password only from where the data
  // library takes it). Throws std::runtime_error with the reason, in
  // Spanish.
  explicit DeskReader(const std::string& target);
  ~DeskReader();
  DeskReader(const DeskReader&) = delete;
  DeskReader& operator=(const DeskReader&) = delete;

  const std::string& target() const { return target_; }

  // Every employee (thousands, not millions: the desk searches them in
  // memory). Throws std::runtime_error when the table cannot be read.
  std::vector<EmployeeRow> employees() const;
  // The loans of the employees named, in the order named, each
  // employee's by loan number. Many employees (all of those a search
  // shows) are read in one query, a few in one query each.
  std::vector<LoanRow> loansOf(const QStringList& employees) const;
  // The MAM records by code; empty when the table has none.
  std::vector<PageHeaderRow> pageHeaders() const;
  // Every read throws ReadFailure when it fails.

  // Whether the SQLite file was found replaced by another since the last
  // call, and opened afresh; cleared by the call.
  bool sourceReplaced();
  // The checks of a read, alone: before a statement is printed from the
  // lists. Throws ReadFailure as a read does.
  void checkSource() const;

 private:
  struct FileIdentity {
    unsigned long long device = 0, inode = 0;
  };
  template <class Rows, class Read>
  Rows reading(const char* what, Read read) const;
  std::vector<LoanRow> readLoans(const payroll::data::detail::SeparateConnection& connection,
                                 const QStringList& employees) const;
  void reconnect() const;

  std::string target_;
  mutable std::unique_ptr<payroll::data::detail::SeparateConnection> connection_;
  mutable std::optional<FileIdentity> file_;  // of the SQLite file opened
  mutable bool replaced_ = false;
};

}  // namespace app
