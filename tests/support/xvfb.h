// A private X display for the tests that take screenshots: an Xvfb of its
// own, stopped when the object goes. The server picks a free display
// number and reports it through a pipe (-displayfd), so tests running at
// once never clash.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace lnstm::test {

class Xvfb {
 public:
  // `screen` as Xvfb's -screen takes it: WIDTHxHEIGHTxDEPTH.
  explicit Xvfb(const char* screen = "1280x1024x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    display_ = readDisplay(fds[0]);
    ::close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N" once the server runs; nullopt when it did not start.
  const std::optional<std::string>& display() const { return display_; }

 private:
  static std::optional<std::string> readDisplay(int fd) {
    std::string digits;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
      char c = 0;
      if (::read(fd, &c, 1) != 1) break;
      if (c == '\n') return ":" + digits;
      digits += c;
    }
    return std::nullopt;
  }

  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

}  // namespace lnstm::test
