// What `lnstm print` makes of the values it reads, through every path:
// a value no column can hold, which a driver cannot convert (an impossible
// date through ODBC) or a text with a NUL inside, ends the run with status
// 5 and a message naming it, with nothing written; an approval date before
// 1900 prints as it is; and a bare environment, with no locale at all,
// prints the same statement as a UTF-8 one, keys with accents included.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "payroll/data/data_library.h"
#include "runtime/dates/day_number.h"
#include "runtime/wmf/metafile.h"
#include "tests/support/command_run.h"
#include "tests/support/example_loan.h"
#include "tests/support/odbc_config.h"
#include "tests/support/page_dump.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using lnstm::test::Backend;
using lnstm::test::CommandOutcome;
using lnstm::test::executeSql;
using lnstm::test::TestDatabase;

constexpr const char* kFixedNow = "2024-03-01T09:30:00";

QProcessEnvironment fixedClock(QProcessEnvironment env = lnstm::test::commandEnvironment()) {
  env.insert("LNSTM_FIXED_NOW", kFixedNow);
  return env;
}

QStringList printArgs(const std::string& db, const QString& employee, const QString& loan, const QString& out) {
  return {"print",  "--db",       QString::fromStdString(db), "--employee", employee, "--loan", loan, "--batch",
          "--dest", "MetaFile", "--out", out, "--company", "Nómina Central", "--user", "ana"};
}

CommandOutcome run(const QStringList& args, const QProcessEnvironment& env = fixedClock()) {
  return lnstm::test::finishCommand(*lnstm::test::startCommand(args, env));
}

// The example loan with a ledger movement and a payroll period.
void fillExampleLoan() {
  namespace ex = lnstm::test;
  ex::insertIntoDatabase(ex::exampleLoan());
  ex::addMovement({.date = ex::day(2021, 1, 15), .valor = 5000.0});
  ex::addBiweeklyCalendar(2021, 2022);
}

struct Refused {
  const char* name;
  Backend backend;
  const char* update;
  std::vector<std::string> says;  // pieces of the message
};

// Each ends with 5 where it used to print a statement: the driver's NULL
// or "no date" for a date it could not convert, a text cut at its NUL.
TEST(ReadValuesCommand, AValueNoColumnCanHoldEndsWithFiveNamingItOnEveryPath) {
  const std::string loan = "Valor no valido en MSP.";
  const std::vector<Refused> cases = {
      {"February30ThroughSQLiteOdbc", Backend::SQLiteOdbc, "F_INICIO = '2021-02-30'",
       {loan + "F_INICIO (empleado E100, prestamo L-1): '2021-02-30' no es una fecha valida"}},
      // The PostgreSQL driver writes the infinite date as 0000-00-00.
      {"InfinityThroughPostgreSQLOdbc", Backend::PostgreSQLOdbc, "F_INICIO = 'infinity'",
       {loan + "F_INICIO (empleado E100, prestamo L-1): '", "' no es una fecha valida"}},
      {"ZeroDateThroughMariaDBOdbc", Backend::MariaDBOdbc, "F_INICIO = '0000-00-00'",
       {loan + "F_INICIO (empleado E100, prestamo L-1): '0000-00-00' no es una fecha valida"}},
      {"NulInATextOnSQLite", Backend::SQLite, "DESCRIPCION = 'AB' || char(0) || 'CD'",
       {loan + "DESCRIPCION (empleado E100, prestamo L-1): 'AB CD' contiene un caracter nulo"}},
      {"NulInATextThroughMariaDBOdbc", Backend::MariaDBOdbc, "DESCRIPCION = CONCAT('AB', CHAR(0), 'CD')",
       {loan + "DESCRIPCION (empleado E100, prestamo L-1): 'AB CD' contiene un caracter nulo"}},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    if (const std::string skip = lnstm::test::skipReason(c.backend); !skip.empty()) continue;
    const TestDatabase db(c.backend);
    fillExampleLoan();
    executeSql(std::string("UPDATE MSP SET ") + c.update);
    data::close();
    const QTemporaryDir out;
    const CommandOutcome r = run(printArgs(db.target(), "E100", "L-1", out.filePath("estado")));
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    for (const std::string& piece : c.says)
      EXPECT_TRUE(r.err.contains(QString::fromStdString(piece))) << r.err.toStdString();
    EXPECT_TRUE(QDir(out.path()).isEmpty()) << "written: " << QDir(out.path()).entryList().join(" ").toStdString();
  }
}

// 30 December 1899, the "no date" of many older databases, is only
// printed: the statement prints it.
TEST(ReadValuesCommand, AnApprovalDateBefore1900Prints) {
  const TestDatabase db;
  fillExampleLoan();
  executeSql("UPDATE MSP SET F_APROBADO = '1899-12-30'");
  data::close();
  const QTemporaryDir out;
  const CommandOutcome r = run(printArgs(db.target(), "E100", "L-1", out.filePath("estado")));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const std::string page = lnstm::test::dumpPage(rt::wmf::readFile(out.filePath("estado001.wmf").toStdString()));
  EXPECT_NE(page.find("\"30.12.1899\""), std::string::npos) << page;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `env -i`: nothing of the caller's environment but what names the
// database's driver, the clock and an empty settings folder. Without LANG
// the process's character set is ASCII; the SQLite ODBC driver narrows
// every SQL statement by it, and the ledger query of an employee `Ñ01`
// would find nothing.
TEST(ReadValuesCommand, ABareEnvironmentPrintsTheStatementOfAUtf8One) {
  lnstm::test::useTestOdbcConfiguration();
  const TestDatabase db;
  fillExampleLoan();
  for (const char* table : {"MSP", "LIB", "PCD"}) executeSql(std::string("UPDATE ") + table + " SET EMPLEADO = 'Ñ01'");
  executeSql("UPDATE EMP SET CODE = 'Ñ01'");
  data::close();
  const QTemporaryDir out;
  const QString employee = QStringLiteral("Ñ01");

  const CommandOutcome native = run(printArgs(db.target(), employee, "L-1", out.filePath("native")));
  ASSERT_EQ(native.status, 0) << native.err.toStdString();

  QStringList bare = {"-i"};
  for (const char* name : {"ODBCSYSINI", "ODBCINSTINI", "ODBCINI"}) bare << QString("%1=%2").arg(name, qEnvironmentVariable(name));
  bare << QString("XDG_CONFIG_HOME=%1").arg(lnstm::test::emptyConfigFolder().path())
       << QString("LNSTM_FIXED_NOW=%1").arg(kFixedNow) << QStringLiteral(LNSTM_BINARY_DIR "/bin/lnstm");
  bare += printArgs("odbc:Driver={" + std::string(lnstm::test::kSqliteOdbcDriver) + "};Database=" + db.name(), employee,
                    "L-1", out.filePath("bare"));
  QProcess env;
  env.start("/usr/bin/env", bare);
  const CommandOutcome odbc = lnstm::test::finishCommand(env);
  ASSERT_EQ(odbc.status, 0) << odbc.err.toStdString();
  EXPECT_TRUE(odbc.err.isEmpty()) << odbc.err.toStdString();

  const QByteArray index = fileBytes(out.filePath("native.wsy"));
  ASSERT_FALSE(index.isEmpty());
  const QStringList pages = QDir(out.path()).entryList({"native*.wmf"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(pages.isEmpty());
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    QString other = page;
    other.replace("native", "bare");
    EXPECT_EQ(fileBytes(out.filePath(other)), fileBytes(out.filePath(page)));
  }
}

}  // namespace
