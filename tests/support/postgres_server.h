// A throwaway PostgreSQL cluster for the tests that run on PostgreSQL.
//
// Owns one cluster in a temporary folder: initdb'd (as the "postgres" OS
// user when the tests run as root, since the server refuses to run as
// root), listening only on a unix socket in that folder, fsync off, trust
// authentication for the local superuser "postgres". The destructor stops
// the server and removes the folder. Databases are created on demand and
// live as long as the cluster.
//
// Most tests do not use this class directly but TestDatabase and
// EngineTest (test_database.h), which share one server per test program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lnstm::test {

class PostgresServer {
 public:
  enum class Listen { SocketOnly, AlsoLoopbackTcp };

  // Starts the cluster and waits until it accepts connections; throws
  // std::runtime_error with the reason (and the server's log) otherwise.
  // With AlsoLoopbackTcp it also listens on 127.0.0.1, on a free port.
  explicit PostgresServer(Listen listen = Listen::SocketOnly);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // The newest installed server's bin folder; empty when none is found.
  static std::filesystem::path binaryFolder();

  // Creates an empty database and returns the address that
  // payroll::data::open() takes for it.
  std::string createDatabase(const std::string& name);

  // postgresql://postgres@/<name>?host=<socket folder>&port=<port>
  std::string url(const std::string& database) const;
  // postgresql://postgres@127.0.0.1:<port>/<name> (AlsoLoopbackTcp only)
  std::string tcpUrl(const std::string& database) const;

  // Stops the server (ending every session it has, its data written out:
  // the cluster commits without waiting for the disk) and starts it again
  // on the same folder, socket and port.
  void restart();

  const std::filesystem::path& socketFolder() const { return folder_; }
  int port() const { return port_; }

 private:
  void run(const std::filesystem::path& program, const std::vector<std::string>& args) const;
  std::string logTail() const;
  void stopAndRemove();
  void start(Listen listen);

  std::filesystem::path bin_;
  std::filesystem::path folder_;
  std::filesystem::path data_;
  int port_ = 5432;
  bool asPostgresUser_ = false;
  bool started_ = false;
};

}  // namespace lnstm::test
