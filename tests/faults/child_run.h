// The built lnstm command run as a child process, as a user or a script
// runs it, for the fault-injection tests.
//
// Owns the child's whole life: its private environment (home, runtime and
// temporary folders of its own, no print server, the offscreen platform),
// its standard output and error, its exit status or the signal that ended
// it, and an optional moment at which the test steps in while the child
// runs (a SIGKILL, a stopped database server): after so many file events
// in a watched folder, once a condition holds after an event, or after a
// delay. A watched child shares one CPU with the test at a lower priority,
// so that the test steps in at the event itself, not a scheduling delay
// later, and the same run makes the same events.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lnstm::faults {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the run left: how it ended and what it said.
struct Outcome {
  bool exited = false;   // ended by exit(); else by a signal (or still running at the timeout)
  int status = -1;       // the exit status when exited
  int signal = 0;        // the signal that ended it
  bool timedOut = false;
  std::string out, err;
  int events = 0;        // file events seen in the watched folder
  milliseconds lastEventAt{0};    // when the last of them was seen, from the start
  bool steppedIn = false;         // the moment came and the action ran
  bool endedBeforeStep = false;   // the child had ended before the moment came
  milliseconds stepAt{0};         // when the action ran, from the start
  milliseconds elapsed{0};

  // For failure messages: "exit 5", "killed by signal 8 (Floating point exception)".
  std::string describe() const {
    std::string s = timedOut ? "timed out" : exited ? "exit " + std::to_string(status)
                                                    : "killed by signal " + std::to_string(signal) + " (" +
                                                          strsignal(signal) + ")";
    s += "; stderr: " + (err.empty() ? std::string("(empty)") : "\"" + err + "\"");
    return s;
  }
};

// The events a file operation makes in a folder: creation, every write,
// closing, renames and removals.
inline constexpr std::uint32_t kFileEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                             IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
// A file opened for reading and closed again.
inline constexpr std::uint32_t kFileReads = IN_CLOSE_NOWRITE;

// When the test steps in while the child runs, and what it does then.
struct Moment {
  fs::path watch;                        // folder whose file events are counted (none: not watched)
  bool subfolders = false;               // and the folders made in it while the child runs
  std::uint32_t counted = 0;             // the events counted (0: kFileEvents)
  int afterEvents = INT_MAX;             // step in once this many events were seen
  std::optional<milliseconds> afterDelay;  // or once this long has passed since the start
  std::function<bool()> when;            // or once, after an event, this holds
  std::function<void(pid_t)> action;     // e.g. SIGKILL the child
};

// Only counts the events of a folder.
inline Moment watching(const fs::path& folder) {
  Moment m;
  m.watch = folder;
  return m;
}

inline Moment afterEvents(const fs::path& folder, int events, std::function<void(pid_t)> action) {
  Moment m = watching(folder);
  m.afterEvents = events;
  m.action = std::move(action);
  return m;
}

inline Moment afterDelay(milliseconds delay, std::function<void(pid_t)> action) {
  Moment m;
  m.afterDelay = delay;
  m.action = std::move(action);
  return m;
}

inline Moment onceAfterAnEvent(const fs::path& folder, std::function<bool()> when, std::function<void(pid_t)> action) {
  Moment m = watching(folder);
  m.when = std::move(when);
  m.action = std::move(action);
  return m;
}

// Counts the files read in the folders made in `folder`.
inline Moment watchingReadsUnder(const fs::path& folder) {
  Moment m = watching(folder);
  m.subfolders = true;
  m.counted = kFileReads;
  return m;
}

inline Moment killAfterEvents(const fs::path& folder, int events) {
  return afterEvents(folder, events, [](pid_t pid) { ::kill(pid, SIGKILL); });
}

// While it lives, the calling thread and the children it starts share one
// CPU, and the child given to lower() yields it to the thread: an event the
// child makes wakes the watching thread at once, so that the test steps in
// right at the moment it chose rather than a scheduling delay later.
class SharedCpu {
 public:
  SharedCpu() {
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~SharedCpu() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  SharedCpu(const SharedCpu&) = delete;
  SharedCpu& operator=(const SharedCpu&) = delete;
  void lower(pid_t child) const {
    if (pinned_) setpriority(PRIO_PROCESS, static_cast<id_t>(child), 10);
  }

 private:
  cpu_set_t saved_{};
  bool pinned_ = false;
};

// An inotify watch on a folder (and, when asked, on the folders made in
// it), counting the events of the kinds asked for; a directory's own
// opening and reading is not counted.
class FolderWatch {
 public:
  FolderWatch(const fs::path& folder, bool subfolders, std::uint32_t counted)
      : folder_(folder), subfolders_(subfolders), counted_(counted ? counted : kFileEvents) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) root_ = inotify_add_watch(fd_, folder.c_str(), counted_ | (subfolders ? IN_CREATE : 0));
    if (fd_ < 0 || root_ < 0) {
      const std::string reason = std::strerror(errno);
      if (fd_ >= 0) ::close(fd_);
      throw std::runtime_error("cannot watch " + folder.string() + ": " + reason);
    }
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Waits up to `ms` for events; how many counted events came.
  int wait(int ms) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, ms);
    return drain();
  }

  int drain() {
    alignas(inotify_event) char buffer[16384];
    int n = 0;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return n;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        const bool folderItself = (e->mask & IN_ISDIR) && (e->mask & (IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE));
        if (subfolders_ && e->wd == root_ && (e->mask & IN_CREATE) && (e->mask & IN_ISDIR) && e->len > 0)
          inotify_add_watch(fd_, (folder_ / e->name).c_str(), counted_);
        if ((e->mask & counted_) && !folderItself) ++n;
      }
    }
  }

 private:
  fs::path folder_;
  bool subfolders_;
  std::uint32_t counted_;
  int fd_ = -1;
  int root_ = -1;
};

class ChildRun {
 public:
  // `scratch` receives the child's home, runtime and temporary folders and
  // its captured output; it must exist.
  explicit ChildRun(fs::path scratch) : scratch_(std::move(scratch)) {
    for (const char* sub : {"home", "runtime", "tmp"}) fs::create_directories(scratch_ / sub);
    fs::permissions(scratch_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }

  static fs::path program() { return fs::path(LNSTM_BINARY_DIR) / "bin" / "lnstm"; }
  fs::path tempFolder() const { return scratch_ / "tmp"; }
  void setEnv(const std::string& name, const std::string& value) { extra_[name] = value; }

  Outcome run(const std::vector<std::string>& args, const Moment& moment = {},
              milliseconds timeout = milliseconds(180000)) {
    const fs::path outFile = scratch_ / "stdout.txt", errFile = scratch_ / "stderr.txt";
    // Watched before the child starts, so that no event of it is missed.
    std::optional<FolderWatch> watch;
    if (!moment.watch.empty()) watch.emplace(moment.watch, moment.subfolders, moment.counted);
    std::optional<SharedCpu> cpu;
    if (watch) cpu.emplace();
    const pid_t pid = spawn(args, outFile, errFile);
    if (cpu) cpu->lower(pid);

    Outcome o;
    const Clock::time_point start = Clock::now();
    const auto sinceStart = [&] { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); };
    const auto count = [&](int seen) {
      if (seen == 0) return false;
      o.events += seen;
      o.lastEventAt = sinceStart();
      return true;
    };
    int wstatus = 0;
    for (;;) {
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
      bool newEvents = false;
      if (watch) newEvents = count(watch->wait(2));
      else std::this_thread::sleep_for(milliseconds(2));
      const milliseconds now = sinceStart();
      if (!o.steppedIn && moment.action &&
          (o.events >= moment.afterEvents || (moment.afterDelay && now >= *moment.afterDelay) ||
           (newEvents && moment.when && moment.when()))) {
        o.steppedIn = true;
        o.stepAt = now;
        moment.action(pid);
      }
      if (now > timeout) {
        o.timedOut = true;
        ::kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        break;
      }
    }
    o.elapsed = sinceStart();
    if (watch) o.events += watch->drain();
    o.endedBeforeStep = moment.action && !o.steppedIn;
    if (!o.timedOut) {
      o.exited = WIFEXITED(wstatus);
      if (o.exited) o.status = WEXITSTATUS(wstatus);
      else if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
    }
    o.out = readWholeFile(outFile);
    o.err = readWholeFile(errFile);
    return o;
  }

 private:
  std::vector<std::string> environment() const {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["HOME"] = (scratch_ / "home").string();
    env["XDG_RUNTIME_DIR"] = (scratch_ / "runtime").string();
    env["TMPDIR"] = tempFolder().string();
    // No print server: asking for a printer finds none to ask at once.
    env["CUPS_SERVER"] = (scratch_ / "no-print-server.sock").string();
    env.erase("LNSTM_MODULE");
    for (const auto& [name, value] : extra_) env[name] = value;
    std::vector<std::string> list;
    for (const auto& [name, value] : env) list.push_back(name + "=" + value);
    return list;
  }

  pid_t spawn(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) const {
    std::vector<std::string> argv{program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = environment();
    std::vector<char*> argp, envp;
    for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    argp.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
  }

  fs::path scratch_;
  std::map<std::string, std::string> extra_;
};

}  // namespace lnstm::faults
