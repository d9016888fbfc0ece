// The throwaway MariaDB server of the tests (see mariadb_server.h).
#include "tests/support/mariadb_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tests/support/processes.h"

namespace lnstm::test {
namespace {

namespace fs = std::filesystem;

// Runs a private MariaDB server for as long as its object lives. The constructor makes a folder,
// installs a data directory in it, starts the daemon and polls until a client gets an answer; only
// then can databases be created and statements run. The process id and the folder are the state
// that teardown works from: -1 means no process to end and an empty path nothing to remove. Both
// are reset once dealt with, so teardown can run again after an explicit kill.
constexpr const char* kInstallDb = "/usr/bin/mariadb-install-db";
constexpr const char* kServer = "/usr/sbin/mariadbd";
constexpr const char* kClient = "/usr/bin/mariadb";

}  // namespace

bool MariaDbServer::installed() { return fs::exists(kInstallDb) && fs::exists(kServer) && fs::exists(kClient); }

MariaDbServer::MariaDbServer(Listen listen) {
  if (!installed())
    throw std::runtime_error("MariaDB test server did not start: mariadb-install-db, mariadbd or mariadb not "
                             "found (install mariadb-server and mariadb-client, see scripts/install-deps)");
  std::string pattern = (fs::temp_directory_path() / "lnstm-mdb-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place. folder_ is set only after it succeeds, so
  // a failure leaves nothing to remove.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for MariaDB");
  folder_ = pattern;
  socket_ = folder_ / "mysqld.sock";
  const fs::path data = folder_ / "data";
  // mariadbd refuses to run as root unless --user=root says so, hence the extra option for both
  // programs.
  const bool root = geteuid() == 0;
  try {
    // A temporary folder of its own: servers bootstrapped side by side
    // would meet in /tmp.
    const fs::path tmp = folder_ / "tmp";
    fs::create_directories(tmp);
    std::vector<std::string> install = {kInstallDb, "--no-defaults", "--datadir=" + data.string(),
                                        "--tmpdir=" + tmp.string(),
                                        "--auth-root-authentication-method=normal", "--skip-test-db",
                                        "--skip-name-resolve"};
    if (root) install.push_back("--user=root");
    if (const int status = spawnAndWait(install, folder_ / "install.log"); status != 0)
      throw std::runtime_error("mariadb-install-db failed with status " + std::to_string(status) + ":\n" +
                               readFile(folder_ / "install.log"));
    if (listen == Listen::AlsoLoopbackTcp) port_ = freeLoopbackPort();
    // --no-defaults has to be the first option to be recognised. Flushing, doublewrite and the
    // binary log are off because the data need not survive a crash of the machine.
    std::vector<std::string> server = {
        kServer, "--no-defaults", "--datadir=" + data.string(), "--tmpdir=" + tmp.string(),
        "--socket=" + socket_.string(),
        "--pid-file=" + (folder_ / "mysqld.pid").string(), "--log-error=" + (folder_ / "server.log").string(),
        "--innodb-buffer-pool-size=32M", "--innodb-log-file-size=16M", "--innodb-flush-log-at-trx-commit=0",
        "--innodb-doublewrite=0", "--skip-log-bin", "--performance-schema=OFF", "--skip-name-resolve"};
    if (listen == Listen::AlsoLoopbackTcp) {
      server.push_back("--bind-address=127.0.0.1");
      server.push_back("--port=" + std::to_string(port_));
    } else {
      server.push_back("--skip-networking");
    }
    if (root) server.push_back("--user=root");
    pid_ = spawnInBackground(server, folder_ / "server.out");
    waitUntilReady();
  } catch (const std::exception& e) {
    // The log has to be read before stopAndRemove deletes the folder. The clean-up is done here
    // because the destructor does not run for an object whose constructor throws.
    const std::string reason = std::string(e.what()) + logTail();
    stopAndRemove();
    throw std::runtime_error("MariaDB test server did not start: " + reason);
  }
}

void MariaDbServer::waitUntilReady() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the server runs and its id once it has ended. That call also reaps
    // it, so pid_ is reset to keep kill() from signalling an id the system may have given to
    // another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("mariadbd ended before it accepted connections");
    }
    // The socket file can exist before the server answers, so a real query decides. Testing for
    // the file first avoids starting a client that is bound to fail.
    if (fs::exists(socket_) &&
        spawnAndWait({kClient, "--no-defaults", "--socket=" + socket_.string(), "-uroot", "-e", "SELECT 1"},
                     folder_ / "ready.log") == 0)
      return;
    // Tested after the attempt, so at least one is made, and a slow client can stretch the wait
    // beyond 60 seconds.
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("mariadbd did not accept connections in 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

MariaDbServer::~MariaDbServer() { stopAndRemove(); }

void MariaDbServer::kill() {
  // The system call takes 0 and -1 as groups of processes, not as one process, so neither may
  // reach it.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waits until the process is really gone, so that it no longer writes to the folder when
  // stopAndRemove deletes it. A signal arriving meanwhile only restarts the wait.
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void MariaDbServer::stopAndRemove() {
  kill();
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which matters because the
  // destructor comes through here.
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
}

std::string MariaDbServer::logTail() const {
  const std::string log = readFile(folder_ / "server.log");
  if (log.empty()) return {};
  // Keeps the last 4000 bytes: a log of 10000 is cut from offset 6000, a shorter one is shown
  // whole.
  return "\nserver log:\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

void MariaDbServer::sql(const std::string& statements) const {
  const fs::path log = folder_ / "client.log";
  std::error_code ec;
  // Removed first, so that the error text below cannot show output from an earlier call.
  fs::remove(log, ec);
  const int status =
      spawnAndWait({kClient, "--no-defaults", "--socket=" + socket_.string(), "-uroot", "-e", statements}, log);
  if (status != 0)
    throw std::runtime_error("mariadb failed with status " + std::to_string(status) + " on \"" + statements +
                             "\":\n" + readFile(log));
}

std::string MariaDbServer::createDatabase(const std::string& name) {
  sql("CREATE DATABASE " + name);  // the server's latin1: the schema says utf8mb4 itself
  return url(name);
}

std::string MariaDbServer::url(const std::string& database, const std::string& user) const {
  return "mysql://" + user + "@/" + database + "?socket=" + socket_.string();
}

std::string MariaDbServer::tcpUrl(const std::string& database, const std::string& user) const {
  return "mysql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

}  // namespace lnstm::test
