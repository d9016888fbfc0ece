// A throwaway MariaDB server for the tests that run on MariaDB.
//
// Owns one server in a temporary folder: mariadb-install-db'd there (no
// option files read, root@localhost without a password, no test
// database), listening on a socket in that folder and on no TCP port
// unless asked for the loopback, durability off. When the tests run as
// root the server runs as root too (--user=root): it is the tests' own
// process in a private folder. The destructor kills the server and
// removes the folder. Databases are created on demand, in the server's
// default character set (latin1, as a server left as installed has it:
// the schema's tables say utf8mb4 themselves), and live as long as the
// server.
//
// Most tests do not use this class directly but TestDatabase and
// EngineTest (test_database.h), which share one server per test program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lnstm::test {

class MariaDbServer {
 public:
  enum class Listen { SocketOnly, AlsoLoopbackTcp };

  // Starts the server and waits until it accepts connections; throws
  // std::runtime_error with the reason (and the server's log) otherwise.
  explicit MariaDbServer(Listen listen = Listen::SocketOnly);
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  // Whether the server's programs are installed.
  static bool installed();

  // Creates an empty database; returns the address payroll::data::open()
  // takes for it (as root, by the socket).
  std::string createDatabase(const std::string& name);

  // Runs statements as root with the command-line client; throws
  // std::runtime_error with the client's output when they fail.
  void sql(const std::string& statements) const;

  // mysql://<user>@/<name>?socket=<socket>
  std::string url(const std::string& database, const std::string& user = "root") const;
  // mysql://<user>@127.0.0.1:<port>/<name> (AlsoLoopbackTcp only)
  std::string tcpUrl(const std::string& database, const std::string& user = "root") const;

  const std::filesystem::path& socket() const { return socket_; }
  int port() const { return port_; }

  // Ends the server at once, as a crash or a pulled plug would.
  void kill();

 private:
  void waitUntilReady();
  std::string logTail() const;
  void stopAndRemove();

  std::filesystem::path folder_;
  std::filesystem::path socket_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace lnstm::test
