// Opening MariaDB/MySQL and ODBC databases: the address forms, the refusal
// of any address that holds a password (never shown), where a MariaDB
// password comes from (MYSQL_PWD, ~/.my.cnf and nothing else), the TCP
// form on the loopback, and the dialect an ODBC driver's report chooses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "payroll/data/dialect.h"
#include "payroll/data/mysql_password.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "runtime/text/codepage.h"
#include "tests/support/mariadb_server.h"
#include "tests/support/odbc_config.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::Engine;
using lnstm::test::Backend;

void expectRefused(const std::string& target, const std::string& says) {
  SCOPED_TRACE(target);
  try {
    data::open(target);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(says), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
  }
  EXPECT_FALSE(data::isOpen());
  EXPECT_EQ(data::engine(), Engine::None);
}

TEST(ServerAddresses, AddressesWithPasswordsOrMalformedAreRefusedWithoutShowingThem) {
  struct Case { std::string target; const char* says; };
  const Case cases[] = {
      {"mysql://clerk:s3cr3t@localhost/payroll", "contrasena; use MYSQL_PWD o ~/.my.cnf"},
      {"mysql://clerk%3As3cr3t@localhost/payroll", "contrasena"},
      {"mysql://clerk@/payroll?socket=/tmp/x.sock&password=s3cr3t", "contrasena"},
      {"mysql://clerk@localhost/payroll?sslkey=s3cr3t", "no admitido"},
      {"mysql://clerk@localhost/", "nombre de la base"},
      {"mysql://clerk@localhost:0/payroll", "no valida"},
      {"mysql://clerk@/payroll?socket=", "socket"},
      {"odbc:DSN=nomina;PWD=s3cr3t", "contrasena"},
      {"odbc:DSN=nomina; pwd = s3cr3t", "contrasena"},
      {"odbc:Driver={MariaDB Unicode};Server=db;Password={s3;cr3t}", "contrasena"},
      {"odbc:Driver={MariaDB Unicode;Server=db", "llave"},
      {"odbc:Server=db;Database=nomina", "DSN"},
      {"odbc:", "DSN"},
      {"odbc:DSN=nomina;s3cr3t", "sin '='"},
  };
  for (const Case& c : cases) expectRefused(c.target, c.says);
}

TEST(ServerAddresses, AServerThatIsNotThereIsReportedByItsAddress) {
  lnstm::test::useTestOdbcConfiguration();
  expectRefused("mysql://clerk@/payroll?socket=/nonexistent/mysqld.sock", "No se puede abrir la base de datos mysql://clerk@/payroll?socket=/nonexistent/mysqld.sock");
  expectRefused("odbc:DSN=no-such-source", "No se puede abrir la base de datos odbc:DSN=no-such-source");
}

TEST(ServerAddresses, TheDialectFollowsTheEngineTheDriverReports) {
  struct Case { const char* dbms; Engine engine; };
  const Case cases[] = {
      {"Microsoft SQL Server", Engine::SQLServer}, {"PostgreSQL", Engine::PostgreSQL}, {"MariaDB", Engine::MySQL},
      {"MySQL", Engine::MySQL},                    {"SQLite", Engine::SQLite},         {"Oracle", Engine::None},
      {"DB2/LINUXX8664", Engine::None},
  };
  for (const Case& c : cases) EXPECT_EQ(data::detail::engineOfDbms(c.dbms), c.engine) << c.dbms;
}

TEST(ServerAddresses, EachOdbcPathReportsItsEngine) {
  for (Backend backend : {Backend::SQLiteOdbc, Backend::PostgreSQLOdbc, Backend::MariaDBOdbc}) {
    SCOPED_TRACE(lnstm::test::backendName(backend));
    if (const std::string skip = lnstm::test::skipReason(backend); !skip.empty()) continue;
    lnstm::test::TestDatabase db(backend);
    EXPECT_EQ(data::engine(), lnstm::test::engineOf(backend));
    EXPECT_TRUE(data::throughOdbc());
  }
  lnstm::test::TestDatabase native(Backend::MariaDB);
  EXPECT_EQ(data::engine(), Engine::MySQL);
  EXPECT_FALSE(data::throughOdbc());
}

TEST(MysqlOptionFile, ThePasswordOfTheClientGroupsIsTaken) {
  struct Case { const char* text; std::optional<QString> password; };
  const Case cases[] = {
      {"[client]\npassword=abc\n", "abc"},
      {"[client]\npassword = \"a b#c\"  # comment\n", "a b#c"},
      {"[client]\npassword='it''s'\n", "it"},
      {"[client]\npassword = plain # comment\n", "plain"},
      {"[client]\npassword=a\\sb\\\\c\n", "a b\\c"},
      {"[mysqld]\npassword=server\n", std::nullopt},
      {"[client]\nuser=clerk\n[mysql]\npassword=other\n", std::nullopt},
      {"[client]\npassword=first\n[lnstm]\npassword=second\n", "second"},
      {"[CLIENT-MARIADB]\nPASSWORD=upper\n", "upper"},
      {"# nothing\n[client]\npassword\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(data::detail::passwordInOptionFile(c.text), c.password) << c.text;
}

// A user of the shared MariaDB server whose password comes from the
// environment or the option file, never from elsewhere.
class MariaDbPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    if (lnstm::test::mariadbSkipped()) GTEST_SKIP() << "MariaDB cases skipped (LNSTM_SKIP_MARIADB=1)";
    ASSERT_TRUE(home_.isValid());
    savedHome_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    ::setenv("HOME", home_.path().toLocal8Bit().constData(), 1);
    ::unsetenv("MYSQL_PWD");
    db_ = std::make_unique<lnstm::test::TestDatabase>(Backend::MariaDB);
    data::close();
    lnstm::test::sharedMariaDbServer().sql("CREATE USER 'keeper'@'localhost' IDENTIFIED BY 'pw of keeper'; "
                                           "GRANT SELECT ON " + db_->name() + ".* TO 'keeper'@'localhost'");
  }
  void TearDown() override {
    ::unsetenv("MYSQL_PWD");
    if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1);
    data::close();
    if (db_) lnstm::test::sharedMariaDbServer().sql("DROP USER IF EXISTS 'keeper'@'localhost'");
  }
  void writeOptionFile(const std::string& text, mode_t mode = 0600) {
    const std::string path = home_.filePath(".my.cnf").toStdString();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
  }
  std::string keeper() const { return lnstm::test::sharedMariaDbServer().url(db_->name(), "keeper"); }
  bool opens() {
    try {
      data::open(keeper());
      const bool counted = data::records(data::File::MSP).outcome.ok();
      data::close();
      return counted;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).find("pw of keeper"), std::string::npos) << e.what();
      return false;
    }
  }

  QTemporaryDir home_;
  std::optional<std::string> savedHome_;
  std::unique_ptr<lnstm::test::TestDatabase> db_;
};

TEST_F(MariaDbPassword, ComesFromMysqlPwdOrTheOptionFileOnly) {
  EXPECT_FALSE(opens());  // no password anywhere
  ::setenv("MYSQL_PWD", "pw of keeper", 1);
  EXPECT_TRUE(opens());
  ::setenv("MYSQL_PWD", "wrong", 1);
  EXPECT_FALSE(opens());
  ::unsetenv("MYSQL_PWD");
  writeOptionFile("[client]\npassword = \"pw of keeper\"\n");
  EXPECT_TRUE(opens());
  writeOptionFile("[client]\npassword = \"pw of keeper\"\n", 0666);  // anyone may write it: ignored
  EXPECT_FALSE(opens());
  writeOptionFile("[mysqld]\npassword = \"pw of keeper\"\n");
  EXPECT_FALSE(opens());
}

// The address form of a server elsewhere: host and port over TCP.
TEST(ServerAddresses, ReachesAMariaDbServerByHostAndPort) {
  if (lnstm::test::mariadbSkipped()) GTEST_SKIP() << "MariaDB cases skipped (LNSTM_SKIP_MARIADB=1)";
  lnstm::test::MariaDbServer server(lnstm::test::MariaDbServer::Listen::AlsoLoopbackTcp);
  server.createDatabase("remota");
  // root@localhost is a socket user: the loopback's user is its own.
  server.sql("CREATE USER 'tcp'@'127.0.0.1'; GRANT ALL ON remota.* TO 'tcp'@'127.0.0.1'");
  data::open(server.tcpUrl("remota", "tcp"));
  EXPECT_EQ(data::engine(), Engine::MySQL);
  data::createSchema();
  data::clear(data::File::CMP);
  payroll::CMP.CODE = "T1";
  payroll::CMP.DESCRIPCION = rt::fromUtf8("Clase por TCP, año €");
  ASSERT_TRUE(data::insert(data::File::CMP).ok());
  data::clear(data::File::CMP);
  payroll::CMP.CODE = "T1";
  EXPECT_TRUE(data::fetch(data::Key::CMPLLAVE).ok());
  EXPECT_EQ(rt::toUtf8(payroll::CMP.DESCRIPCION.view()), "Clase por TCP, año €");
  data::close();
}

}  // namespace
