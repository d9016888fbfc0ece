// A private CUPS server for the printing tests.
//
// Owns one cupsd with its own configuration, socket, spool, logs, cache and
// state in a temporary folder, and the queues added to it. Each queue is a
// generic PDF printer whose device is a file, so what the server prints can
// be read back with poppler's tools. Clients reach the server through
// CUPS_SERVER, which the constructor sets for the whole process: build the
// server before Qt first asks for printers.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lnstm::test {

class CupsServer {
 public:
  // Starts the server and waits until it answers; throws std::runtime_error
  // with the reason when it cannot.
  CupsServer();
  ~CupsServer();  // stops the server and removes its folder
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  static bool available();  // cupsd and the client tools are installed

  const std::string& socketPath() const { return socket_; }

  // Adds an enabled queue that writes every job into outputPath(name).
  void addQueue(const std::string& name);
  std::filesystem::path outputPath(const std::string& name) const;

  // Waits until no job of the server is pending or processing.
  bool waitForJobs(std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // Job ids of every job the server has received, finished or not.
  std::vector<std::string> allJobs() const;

 private:
  std::filesystem::path root_;
  std::string socket_;
  struct Daemon;
  std::unique_ptr<Daemon> daemon_;
};

// Runs a program and returns its standard output; exitCode gets its code
// (-1 when it could not be started).
std::string runTool(const std::vector<std::string>& argv, int* exitCode = nullptr);

// What a printed PDF holds, read by poppler's tools (-1 / empty when the
// file is not a readable PDF).
int pdfPageCount(const std::filesystem::path& pdf);
std::string pdfText(const std::filesystem::path& pdf);

// The test program's CUPS server, started before its first test (Qt reads
// CUPS_SERVER when it first asks for printers) and stopped after the last.
// Call registerSharedCupsServer() once, at namespace scope of the test
// program; sharedCupsServer() is null when the server could not start, and
// sharedCupsProblem() then says why.
bool registerSharedCupsServer();
CupsServer* sharedCupsServer();
const std::string& sharedCupsProblem();

}  // namespace lnstm::test

// In a test: fail when there is no CUPS server (a machine without a print
// server must say so, not pass quietly), or skip with LNSTM_SKIP_CUPS set.
#define LNSTM_REQUIRE_CUPS()                                                                  \
  do {                                                                                        \
    if (::lnstm::test::sharedCupsServer() == nullptr) {                                      \
      if (std::getenv("LNSTM_SKIP_CUPS") != nullptr)                                         \
        GTEST_SKIP() << "no CUPS server: " << ::lnstm::test::sharedCupsProblem();            \
      FAIL() << "no CUPS server: " << ::lnstm::test::sharedCupsProblem();                    \
    }                                                                                         \
  } while (false)
