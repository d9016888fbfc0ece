// The throwaway PostgreSQL cluster of the tests (see postgres_server.h).
#include "tests/support/postgres_server.h"

#include "tests/support/processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace lnstm::test {
namespace {

namespace fs = std::filesystem;

// Creates a private PostgreSQL cluster in a temporary folder, drives it with the installed server
// tools and removes it again. The constructor locates the tools, makes the folder, runs initdb and
// then start(), which writes the settings and settles the port that the addresses carry. Commands
// go through run(), which switches user when asPostgresUser_ is set and turns a non-zero status
// into an exception. A constructor that fails after making the folder and the destructor both end
// in stopAndRemove().
constexpr const char* kRunUser = "/usr/sbin/runuser";

}  // namespace

fs::path PostgresServer::binaryFolder() {
  std::vector<fs::path> found;
  std::error_code ec;
  // With the error code given, a missing folder yields no entries instead of an exception, so the
  // result is then an empty path.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  if (found.empty()) return {};
  // Version folders are numbers: the longest, then the greatest, is newest.
  std::ranges::sort(found, [](const fs::path& a, const fs::path& b) {
    // The parent of bin is the version folder. Plain text order would put 16 before 9; comparing
    // lengths first puts 9 before 16, while 15 and 16 tie on length and compare as text.
    const std::string x = a.parent_path().filename(), y = b.parent_path().filename();
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  return found.back();
}

PostgresServer::PostgresServer(Listen listen) {
  bin_ = binaryFolder();
  if (bin_.empty())
    throw std::runtime_error("PostgreSQL server binaries not found under /usr/lib/postgresql/*/bin "
                             "(install the postgresql package, see scripts/install-deps)");

  std::string pattern = (fs::temp_directory_path() / "lnstm-pg-XXXXXX").string();
  // mkdtemp writes the real name over the X's in this buffer, which is why the folder is taken
  // from it afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for PostgreSQL");
  folder_ = pattern;
  data_ = folder_ / "data";

  // A constructor that throws gets no destructor call, so the folder and any started server must
  // be cleaned up here.
  try {
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw)
        throw std::runtime_error("running as root but there is no \"postgres\" user to run the server as");
      if (!fs::exists(kRunUser)) throw std::runtime_error(std::string(kRunUser) + " not found");
      // mkdtemp leaves the folder private to root; the postgres user must own it before initdb can
      // create the data folder in it.
      if (chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("cannot hand the server folder to the postgres user");
      asPostgresUser_ = true;
    }
    run(bin_ / "initdb", {"-D", data_.string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                          "--locale=C", "--no-sync"});
    start(listen);
  } catch (const std::exception& e) {
    // The log lies in the folder that stopAndRemove() deletes, so it is read first.
    const std::string reason = std::string(e.what()) + logTail();
    stopAndRemove();
    throw std::runtime_error("PostgreSQL test server did not start: " + reason);
  }
}

// A free port can be taken by another program between the look and the
// start, so a TCP server tries a few.
void PostgresServer::start(Listen listen) {
  const int attempts = listen == Listen::AlsoLoopbackTcp ? 5 : 1;
  for (int attempt = 1;; ++attempt) {
    if (listen == Listen::AlsoLoopbackTcp) port_ = freeLoopbackPort();
    {
      // Settings are appended because PostgreSQL uses the last value given for a name: a retry's
      // port overrides the earlier one. The enclosing block closes the file, and so flushes it,
      // before pg_ctl reads it.
      std::ofstream conf(data_ / "postgresql.conf", std::ios::app);
      conf << "\nlisten_addresses = '" << (listen == Listen::AlsoLoopbackTcp ? "127.0.0.1" : "") << "'\n"
           << "unix_socket_directories = '" << folder_.string() << "'\n"
           << "port = " << port_ << "\n"
           << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    }
    try {
      run(bin_ / "pg_ctl", {"-D", data_.string(), "-l", (folder_ / "server.log").string(), "-w", "-t",
                            "60", "start"});
      started_ = true;
      return;
    } catch (const std::exception&) {
      // The last failure goes to the constructor; with a socket only, that is the first one.
      if (attempt == attempts) throw;
    }
  }
}

PostgresServer::~PostgresServer() { stopAndRemove(); }

void PostgresServer::restart() {
  run(bin_ / "pg_ctl", {"-D", data_.string(), "-l", (folder_ / "server.log").string(), "-m", "fast", "-w", "-t",
                        "60", "restart"});
}

void PostgresServer::stopAndRemove() {
  if (started_) {
    try {
      // Immediate mode skips the orderly shutdown, which costs nothing as the data is deleted
      // next.
      run(bin_ / "pg_ctl", {"-D", data_.string(), "-m", "immediate", "-w", "stop"});
    } catch (const std::exception&) {
      // Nothing more can be done: the folder goes anyway.
    }
    started_ = false;
  }
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
}

void PostgresServer::run(const fs::path& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  // As root the command becomes runuser -u postgres -- initdb -D and so on; the -- keeps runuser
  // from reading the program's options as its own.
  if (asPostgresUser_) argv = {kRunUser, "-u", "postgres", "--"};
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  const fs::path log = folder_ / "commands.log";
  const int status = spawnAndWait(argv, log);
  if (status != 0)
    throw std::runtime_error(program.filename().string() + " failed with status " +
                             std::to_string(status) + ":\n" + readFile(log));
}

std::string PostgresServer::logTail() const {
  const std::string log = readFile(folder_ / "server.log");
  if (log.empty()) return {};
  // Keeps the last 4000 bytes: a log of 10000 is cut at offset 6000, a shorter one is given whole.
  return "\nserver log:\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

std::string PostgresServer::createDatabase(const std::string& name) {
  // A host that starts with a slash is taken as a socket folder, so this works without TCP.
  run(bin_ / "createdb", {"-h", folder_.string(), "-p", std::to_string(port_), "-U", "postgres",
                          "-T", "template0", name});
  return url(name);
}

std::string PostgresServer::tcpUrl(const std::string& database) const {
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresServer::url(const std::string& database) const {
  return "postgresql://postgres@/" + database + "?host=" + folder_.string() +
         "&port=" + std::to_string(port_);
}

}  // namespace lnstm::test
