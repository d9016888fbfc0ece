// Starting the programs of the test servers (initdb, mariadbd, the
// clients) and finding them a port.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lnstm::test {

// Runs a program with its output appended to a log file; its exit status
// (128 + the signal when a signal ended it).
int spawnAndWait(const std::vector<std::string>& argv, const std::filesystem::path& log);

// Starts a program with its output appended to a log file; its process id.
pid_t spawnInBackground(const std::vector<std::string>& argv, const std::filesystem::path& log);

// A TCP port on the loopback that nothing listens on right now.
int freeLoopbackPort();

std::string readFile(const std::filesystem::path& path);

}  // namespace lnstm::test
