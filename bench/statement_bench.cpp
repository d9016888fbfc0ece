// The whole statement, phase by phase, and the databases it is measured on.
//
//   statement_bench run DB EMPLOYEE LOAN DEST OUT
//       One statement of the loan as `lnstm print --batch --preview print`
//       makes it (DEST "Disco": the PDF OUT; "MetaFile": the page files
//       OUT001.wmf... and OUT.wsy), timed by phase: the schedule (ledger,
//       calendar, deductions, installments), the layout (the statement's
//       bands laid out into page images), the output (the PDF, or the page
//       export); then, in the same process, the time of reading the
//       schedule's tables once (the loan's ledger, its calendar and its
//       deductions, each with one statement) and the schedule's ratio to it.
//       Prints one line of "name value" pairs, then the peak memory (the
//       process's high-water mark of resident memory).
//   statement_bench trace DB EMPLOYEE LOAN DEST OUT TRACE
//       The same statement on a SQLite file, writing to TRACE every SQL
//       statement it ran, in order: its text, its parameters and the rows
//       it stepped through (what floor_bench replays).
//   statement_bench copy FROM TO [VALOR_PLUS]
//       Copies every table of the database FROM into TO (a new SQLite file
//       or an empty PostgreSQL database), adding VALOR_PLUS to every loan's
//       amount.
//   statement_bench calendar-case TO INSTALLMENTS MOVEMENTS
//       A loan of about INSTALLMENTS weekly installments on a 97-year
//       biweekly calendar (employee E1, loan L1), with a ledger of
//       MOVEMENTS movements and deductions in its first ten years.
//
// Not a test: scripts/bench runs it and prints the ratios.
#include <sys/resource.h>

#include <sqlite3.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

#include "payroll/data/connection.h"
#include "programs/call/statement_call.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/dates/day_number.h"
#include "runtime/preview/print_preview.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/statement.h"
#include "statement/schedule/schedule_lookups.h"
#include "statement/schedule/schedule_queries.h"

namespace {

namespace data = payroll::data;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void check(const data::Outcome& o, const char* what) {
  if (!o.ok()) throw std::runtime_error(std::string(what) + ": " + o.message);
}

// Reads every row of a statement of a file, as the schedule reads it.
std::size_t readAll(data::File file, const std::string& sql) {
  check(data::setSql(file, sql), "statement refused");
  std::size_t rows = 0;
  while (data::next(file).ok()) ++rows;
  return rows;
}

// Every statement SQLite ran on the statement's connection: its text
// with the parameter marks, the values bound to them (read back from
// SQLite's text of the statement with the values in place), and the rows
// stepped through.
class SqlTrace {
 public:
  struct Value {
    char type = 'N';  // N null, I integer, R real, T text, B blob (hex)
    std::string text;
  };
  struct Execution {
    std::string sql;
    std::vector<Value> values;
    long rows = 0;
  };

  explicit SqlTrace(sqlite3* connection) : connection_(connection) {
    sqlite3_trace_v2(connection_, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &SqlTrace::callback, this);
  }
  ~SqlTrace() { sqlite3_trace_v2(connection_, 0, nullptr, nullptr); }
  SqlTrace(const SqlTrace&) = delete;
  SqlTrace& operator=(const SqlTrace&) = delete;

  // Length-prefixed, so that any text survives: "E rows values", then
  // "S length" and the text, then each value as "type length" and its text.
  void write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    for (const Execution& e : executions_) {
      out << "E " << e.rows << ' ' << e.values.size() << "\nS " << e.sql.size() << '\n' << e.sql << '\n';
      for (const Value& v : e.values) out << v.type << ' ' << v.text.size() << '\n' << v.text << '\n';
    }
    if (!out) throw std::runtime_error("cannot write " + path);
  }

 private:
  static int callback(unsigned type, void* self, void* p, void* x) {
    auto* trace = static_cast<SqlTrace*>(self);
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    if (type == SQLITE_TRACE_STMT) {
      const char* sql = sqlite3_sql(stmt);
      if (!sql || std::string_view(static_cast<const char*>(x)).starts_with("--")) return 0;  // a trigger's
      char* expanded = sqlite3_expanded_sql(stmt);
      trace->executions_.push_back({sql, valuesOf(sql, expanded ? expanded : sql), 0});
      sqlite3_free(expanded);
      trace->current_[stmt] = trace->executions_.size() - 1;
    } else if (type == SQLITE_TRACE_ROW) {
      const auto it = trace->current_.find(stmt);
      if (it != trace->current_.end()) ++trace->executions_[it->second].rows;
    }
    return 0;
  }

  // The literals SQLite put in place of each parameter mark ("?", "?N",
  // ":name"...) of `sql`, in order: the two texts are the same elsewhere.
  static std::vector<Value> valuesOf(std::string_view sql, std::string_view expanded) {
    std::vector<Value> values;
    std::size_t i = 0, j = 0;
    char quote = 0;
    while (i < sql.size() && j < expanded.size()) {
      const char c = sql[i];
      if (quote) {
        if (c == quote) quote = 0;
        ++i, ++j;
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        quote = c;
        ++i, ++j;
        continue;
      }
      if (c != '?' && !((c == ':' || c == '@' || c == '$') && i + 1 < sql.size() && std::isalnum(static_cast<unsigned char>(sql[i + 1])))) {
        ++i, ++j;
        continue;
      }
      ++i;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
      Value v;
      if (expanded.substr(j, 4) == "NULL") {
        j += 4;
      } else if (expanded[j] == '\'') {
        v.type = 'T';
        for (++j; j < expanded.size(); ++j) {
          if (expanded[j] == '\'') {
            if (j + 1 < expanded.size() && expanded[j + 1] == '\'') ++j;
            else break;
          }
          v.text += expanded[j];
        }
        ++j;
      } else if (expanded[j] == 'x' && j + 1 < expanded.size() && expanded[j + 1] == '\'') {
        v.type = 'B';
        const std::size_t end = std::min(expanded.find('\'', j + 2), expanded.size());
        v.text = std::string(expanded.substr(j + 2, end - j - 2));
        j = end + 1;
      } else {
        std::size_t end = j;
        while (end < expanded.size() && std::string_view("+-.0123456789eE").find(expanded[end]) != std::string_view::npos) ++end;
        v.text = std::string(expanded.substr(j, end - j));
        v.type = v.text.find_first_of(".eE") == std::string::npos ? 'I' : 'R';
        j = end;
      }
      values.push_back(std::move(v));
    }
    return values;
  }

  sqlite3* connection_;
  std::vector<Execution> executions_;
  std::map<sqlite3_stmt*, std::size_t> current_;
};

sqlite3* sqliteHandle() {
  const QVariant handle = data::detail::database().driver()->handle();
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
    throw std::runtime_error("the statement's connection is not SQLite's");
  return *static_cast<sqlite3* const*>(handle.constData());
}

int run(const std::string& db, const std::string& employee, const std::string& loan, const std::string& dest,
        const std::string& out, const std::string& tracePath = {}) {
  data::open(db);
  std::optional<SqlTrace> trace;
  if (!tracePath.empty()) trace.emplace(sqliteHandle());
  app::loadStatementRecords(employee, loan, std::nullopt);
  app::setStatementGlobals("Empresa de Prueba S.A.", "bench");
  rt::setInteractive(false);
  // Disco writes its file when the preview's answer is print; the page
  // export is written before the preview, which is then left.
  rt::setPreviewAnswer(payroll::destinationOf(dest) == payroll::Destination::Disk);
  payroll::DeviceChoice device;
  device.destination = dest;
  device.outputBase = out;
  payroll::setBatchDevice(device);

  const auto start = Clock::now();
  Clock::time_point opened = start, scheduled = start, laidOut = start, finished = start;
  std::size_t lines = 0;
  {
    lnstm::Statement s;
    try {
      s.OpenStatement();
      opened = Clock::now();
      s.ReadAndSchedule();
      scheduled = Clock::now();
      lines = s.schedule().lines().records();
      s.PrintLines();
      laidOut = Clock::now();
      s.FinishStatement();
    } catch (const lnstm::ExitStatementSignal&) {
    }
    finished = Clock::now();
  }
  if (payroll::GlobalResponse != 1) throw std::runtime_error("the statement was not produced");
  if (trace) {
    trace->write(tracePath);
    trace.reset();
    data::close();
    return 0;
  }

  // The schedule's tables read once, through the same library.
  const auto readStart = Clock::now();
  using payroll::EMP;
  using payroll::MSP;
  std::size_t rows = readAll(data::File::LIB, lnstm::schedule::ledgerQuery(MSP.EMPLEADO, MSP.N_PRESTAMO));
  rows += readAll(data::File::CPR, lnstm::schedule::calendarReadQuery(EMP.TIPO_NOM, EMP.CLASE_NOM));
  rows += readAll(data::File::PCD, lnstm::schedule::deductionsReadQuery(EMP.TIPO_NOM, EMP.CLASE_NOM, EMP.CODE,
                                                                         MSP.N_PRESTAMO));
  const auto readTime = Clock::now() - readStart;

  const double schedule = seconds(scheduled - opened);
  std::printf("lines %zu open %.4f schedule %.4f layout %.4f output %.4f total %.4f tables_once %.4f (%zu rows) "
              "schedule/tables %.2f peak_kb %ld\n",
              lines, seconds(opened - start), schedule, seconds(laidOut - scheduled), seconds(finished - laidOut), seconds(finished - start),
              seconds(readTime), rows, schedule / seconds(readTime), peakKilobytes());
  data::close();
  return 0;
}

// Every table of the schema, copied row by row through Qt SQL.
int copy(const std::string& from, const std::string& to, double valorPlus) {
  data::open(to);
  data::createSchema();
  {
    const QSqlDatabase target = data::detail::database();
    QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-source"));
    source.setDatabaseName(QString::fromStdString(from));
    if (!source.open()) throw std::runtime_error("cannot open " + from);
    data::detail::Transaction transaction;
    for (const char* table : {"MSP", "EMP", "CMP", "TNM", "FPF", "CPT", "LIB", "CPR", "PCD", "MAM"}) {
      QSqlQuery rows(source);
      if (!rows.exec(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table))))
        throw std::runtime_error(std::string("cannot read ") + table);
      QSqlQuery insert(target);
      bool prepared = false;
      while (rows.next()) {
        const QSqlRecord record = rows.record();
        if (!prepared) {
          QStringList names, marks;
          for (int i = 0; i < record.count(); ++i) {
            names << record.fieldName(i);
            marks << QStringLiteral("?");
          }
          insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QString::fromLatin1(table), names.join(','), marks.join(',')));
          prepared = true;
        }
        for (int i = 0; i < record.count(); ++i) {
          QVariant v = rows.value(i);
          if (std::string(table) == "MSP" && record.fieldName(i).compare("VALOR", Qt::CaseInsensitive) == 0)
            v = v.toDouble() + valorPlus;
          // SQLite takes a NULL key; PostgreSQL wants a value (the first
          // page-header record of the big case has no code).
          if (v.isNull() && record.fieldName(i).compare("CODE", Qt::CaseInsensitive) == 0) v = QStringLiteral("");
          insert.bindValue(i, v);
        }
        if (!insert.exec())
          throw std::runtime_error(std::string("cannot write ") + table + ": " + insert.lastError().text().toStdString());
      }
    }
    transaction.commit();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-source"));
  if (data::engine() == data::Engine::PostgreSQL) data::detail::execute(QStringLiteral("ANALYZE"));
  data::close();
  return 0;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// 97 years of two periods a month; a 7-day loan whose amount gives about
// `installments` installments; its movements and deductions for one
// period in three over its first ten years.
int calendarCase(const std::string& to, int installments, int movements) {
  using namespace payroll;
  data::open(to);
  data::createSchema();
  data::detail::Transaction transaction;
  constexpr int kFirstYear = 2025, kYears = 97;
  for (int y = kFirstYear; y < kFirstYear + kYears; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int p = 1; p <= 2; ++p) {
        data::clear(data::File::CPR);
        CPR.TIPO_NOM = "Q";
        CPR.CLASE_NOM = "01";
        CPR.Ano = std::to_string(y);
        CPR.MES = twoDigits(m);
        CPR.PERIODO = std::to_string(p);
        CPR.F_INICIAL.setDayNumber(rt::dayNumber(m, p == 1 ? 1 : 16, y));
        CPR.F_FINAL.setDayNumber(p == 1 ? rt::dayNumber(m, 15, y) : rt::dayNumber(m + 1, 1, y) - 1);
        check(data::insert(data::File::CPR), "calendar");
        if (y < kFirstYear + 10 && (m * 2 + p) % 3 == 0) {
          data::clear(data::File::PCD);
          PCD.TIPO_NOM = "Q";
          PCD.CLASE_NOM = "01";
          PCD.EMPLEADO = "E1";
          PCD.N_PRESTAMO = "L1";
          PCD.ANO = std::to_string(y);
          PCD.MES = twoDigits(m);
          PCD.PERIODO = std::to_string(p);
          PCD.CAPITAL_GROSS = 110000;
          PCD.INTEREST = 2500;
          check(data::insert(data::File::PCD), "deductions");
        }
      }
    }
  }
  const rt::DayNumber first = rt::dayNumber(1, 15, kFirstYear);
  for (int i = 0; i < movements; ++i) {
    data::clear(data::File::LIB);
    LIB.EMPLEADO = "E1";
    LIB.N_PRESTAMO = "L1";
    LIB.FECHA.setDayNumber(first + (i * 11) % 3650);
    LIB.CONCEPTO = i % 2 ? "CAP" : "INT";
    LIB.VALOR = 1000.0 + i % 7;
    LIB.ESTADO = "A";
    LIB.TIPO = i % 2 ? "C" : "I";
    check(data::insert(data::File::LIB), "ledger");
  }
  for (const char* code : {"CAP", "INT"}) {
    data::clear(data::File::CPT);
    CPT.CODE = code;
    CPT.DESCRIPCION = std::string("Concepto ") + code;
    check(data::insert(data::File::CPT), "concepts");
  }
  data::clear(data::File::EMP);
  EMP.CODE = "E1";
  EMP.SURNAMES = "Perez Gomez";
  EMP.NAMES = "Juan";
  EMP.TIPO_NOM = "Q";
  EMP.CLASE_NOM = "01";
  check(data::insert(data::File::EMP), "employee");
  data::clear(data::File::CMP);
  CMP.CODE = "VIV";
  CMP.DESCRIPCION = "Vivienda";
  CMP.INT_CONCEPT = "INT";
  check(data::insert(data::File::CMP), "class");
  data::clear(data::File::TNM);
  TNM.CODE = "Q";
  TNM.INS_DIVISOR = 1;
  TNM.INS_FACTOR_A = 1;
  TNM.INS_FACTOR_B = 1;
  check(data::insert(data::File::TNM), "payroll type");
  data::clear(data::File::MSP);
  MSP.EMPLEADO = "E1";
  MSP.N_PRESTAMO = "L1";
  MSP.DESCRIPCION = "Prestamo largo";
  MSP.CLASE_PRE = "VIV";
  MSP.F_INICIO.setDayNumber(first);
  // No interest: every installment takes 100,000 of capital, less the
  // ledger's amounts.
  MSP.VALOR = 100000.0 * installments + movements * 1003.0;
  MSP.INSTALLMENT = 100000;
  MSP.AMORTIZACION = 7;
  MSP.INT_DAYS = 7;
  MSP.DAY_BASIS = "C";
  MSP.INT_MODE = "N";
  MSP.DEBT_TOTAL = MSP.VALOR;
  MSP.PLAZO = installments;
  check(data::insert(data::File::MSP), "loan");
  transaction.commit();
  data::close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 6 && args[0] == "run") return run(args[1], args[2], args[3], args[4], args[5]);
    if (args.size() == 7 && args[0] == "trace") return run(args[1], args[2], args[3], args[4], args[5], args[6]);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "copy")
      return copy(args[1], args[2], args.size() == 4 ? std::atof(args[3].c_str()) : 0.0);
    if (args.size() == 4 && args[0] == "calendar-case")
      return calendarCase(args[1], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "statement_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: statement_bench run DB EMPLOYEE LOAN DEST OUT | trace DB EMPLOYEE LOAN DEST OUT TRACE | copy FROM TO [VALOR_PLUS] | "
               "calendar-case TO INSTALLMENTS MOVEMENTS\n");
  return 64;
}
