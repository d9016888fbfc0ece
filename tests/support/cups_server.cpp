// A private CUPS server for the printing tests: configuration, start, the
// queues, waiting for jobs, and reading back what was printed.
#include "tests/support/cups_server.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace lnstm::test {
namespace {

// Writes two configuration files into a fresh temporary folder, starts cupsd on them as a child
// process and polls lpstat until the scheduler answers. The client tools find that scheduler
// through CUPS_SERVER, which the constructor sets in this process and the tools inherit through
// runTool. A job's path runs from a queue made by addQueue to a file under out, which pdfPageCount
// and pdfText read once waitForJobs has returned true. One shared instance lives in a
// function-local static, filled and emptied by a GoogleTest environment around the tests.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
// A generic PDF printer: its output file is a PDF that poppler reads, and it
// makes the copies itself, so the copies show as pages of the output.
constexpr const char* kPdfDriver = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd";

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that is missing or cannot be opened gives an empty string, not an error, so the
// constructor can read a log that cupsd may never have written.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path makeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "lnstm-cups-XXXXXX").string();
  // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
  // afterwards. It creates the folder with access for the owner only, hence the wider permissions
  // below.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  // The scheduler's filters run as its unprivileged user and must reach it.
  fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return pattern;
}

// The account the scheduler runs its filters and backends as. cupsd refuses
// root; started by root it switches to lp, started by anyone else it stays
// that user.
struct Account {
  std::string user, group, systemGroup;
};

Account schedulerAccount() {
  if (geteuid() == 0) {
    // Both the user and the group must exist, because cups-files.conf names both; otherwise the
    // pair nobody and nogroup is used.
    if (getpwnam("lp") && getgrnam("lp")) return {"lp", "lp", "root"};
    return {"nobody", "nogroup", "root"};
  }
  const passwd* pw = getpwuid(geteuid());
  const group* gr = getgrgid(getegid());
  if (!pw || !gr) throw std::runtime_error("cannot name the current user");
  // cupsd wants the admin group apart from its own; the open policy of
  // cupsd.conf lets this user administer the server all the same.
  return {pw->pw_name, gr->gr_name, std::string(gr->gr_name) == "root" ? "sys" : "root"};
}

// The socket is an absolute path, which makes Listen open a Unix socket, not a network port.
// MaxJobs 0 sets no limit on the jobs kept, and PreserveJobHistory keeps finished ones listed,
// which allJobs depends on.
std::string cupsdConf(const std::string& socket) {
  return "Listen " + socket +
         "\n"
         "LogLevel warn\n"
         "Browsing Off\n"
         "WebInterface No\n"
         "DefaultAuthType None\n"
         "MaxJobs 0\n"
         "PreserveJobHistory Yes\n"
         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
         "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
         "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
         "</Policy>\n";
}

// FileDevice Yes is what permits the file: device URIs that addQueue gives its queues. The folders
// named here lie under root and are created by the constructor before cupsd starts.
std::string cupsFilesConf(const fs::path& root, const Account& account) {
  const std::string r = root.string();
  return "User " + account.user + "\nGroup " + account.group + "\nSystemGroup " +
         account.systemGroup +
         "\n"
         "FileDevice Yes\n"
         "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nTempDir " + r +
         "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nAccessLog " + r +
         "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r + "/log/page_log\n";
}

QStringList toQt(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& s : items) list << QString::fromStdString(s);
  return list;
}

}  // namespace

// Defined here so that the header needs no Qt; the constructor and destructor of CupsServer must
// stay below it, where the type is complete.
struct CupsServer::Daemon {
  QProcess process;
};

// Standard error is kept apart so that a tool's warnings never mix with the output callers parse.
// The exit code is also -1 when the tool crashes or runs longer than 60 seconds. An empty argv
// throws std::out_of_range.
std::string runTool(const std::vector<std::string>& argv, int* exitCode) {
  QProcess tool;
  tool.setProcessChannelMode(QProcess::SeparateChannels);
  tool.start(QString::fromStdString(argv.at(0)), toQt({argv.begin() + 1, argv.end()}));
  const bool finished = tool.waitForStarted(10000) && tool.waitForFinished(60000);
  if (exitCode)
    *exitCode = finished && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  return tool.readAllStandardOutput().toStdString();
}

bool CupsServer::available() {
  return access(kCupsd, X_OK) == 0 && access("/usr/sbin/lpadmin", X_OK) == 0 &&
         access("/usr/bin/lpstat", X_OK) == 0;
}

CupsServer::CupsServer() : root_(makeTemporaryFolder()), daemon_(std::make_unique<Daemon>()) {
  socket_ = (root_ / "cups.sock").string();
  for (const char* dir : {"spool", "spool/tmp", "cache", "state", "log", "ppd", "out"})
    fs::create_directories(root_ / dir);
  fs::permissions(root_ / "out", fs::perms::all);  // the file backend writes here
  writeText(root_ / "cupsd.conf", cupsdConf(socket_));
  writeText(root_ / "cups-files.conf", cupsFilesConf(root_, schedulerAccount()));
  // Must come before the polling below: lpstat inherits this variable and would otherwise ask the
  // system's own scheduler.
  setenv("CUPS_SERVER", socket_.c_str(), 1);

  daemon_->process.setProcessChannelMode(QProcess::MergedChannels);
  // With -f cupsd stays in the foreground and remains this child process, so its state can be
  // watched here and the destructor can stop it.
  daemon_->process.start(kCupsd, {"-f", "-c", QString::fromStdString((root_ / "cupsd.conf").string()),
                                  "-s", QString::fromStdString((root_ / "cups-files.conf").string())});
  if (!daemon_->process.waitForStarted(10000)) throw std::runtime_error("cupsd did not start");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    int rc = 0;
    // The socket file is checked first, which spares running lpstat before there is anything to
    // connect to. The text "is running" does not match "scheduler is not running", so that answer
    // keeps the loop going.
    if (fs::exists(socket_) && runTool({"lpstat", "-r"}, &rc).find("is running") != std::string::npos &&
        rc == 0)
      return;
    // A daemon that has already exited, for instance over a rejected configuration, ends the wait
    // at once instead of using up the 20 seconds.
    if (daemon_->process.state() == QProcess::NotRunning ||
        std::chrono::steady_clock::now() > deadline) {
      const std::string why = daemon_->process.readAll().toStdString() + readText(root_ / "log/error_log");
      throw std::runtime_error("cupsd did not come up: " + why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

CupsServer::~CupsServer() {
  if (daemon_->process.state() != QProcess::NotRunning) {
    daemon_->process.terminate();
    // cupsd gets 10 seconds to end by itself before it is killed. It has to be gone before its
    // folder is removed, since it keeps its spool and logs there.
    if (!daemon_->process.waitForFinished(10000)) {
      daemon_->process.kill();
      daemon_->process.waitForFinished(5000);
    }
  }
  std::error_code ignored;
  // The error_code overload reports a failed removal through its argument, so it does not throw
  // out of the destructor.
  fs::remove_all(root_, ignored);
}

void CupsServer::addQueue(const std::string& name) {
  int rc = 0;
  runTool({"lpadmin", "-p", name, "-E", "-v", "file://" + outputPath(name).string(), "-m", kPdfDriver},
          &rc);
  if (rc != 0) throw std::runtime_error("lpadmin could not add the queue " + name);
}

fs::path CupsServer::outputPath(const std::string& name) const { return root_ / "out" / (name + ".out"); }

bool CupsServer::waitForJobs(std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int rc = 0;
    const std::string pending = runTool({"lpstat", "-W", "not-completed", "-o"}, &rc);
    // An empty list counts only when lpstat succeeded; a failed call also prints no jobs and must
    // not pass for a finished queue.
    if (rc == 0 && pending.find_first_not_of(" \n") == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::vector<std::string> CupsServer::allJobs() const {
  std::istringstream lines(runTool({"lpstat", "-W", "all", "-o"}));
  std::vector<std::string> ids;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    // The job id is the first word of a line: "office-12  user  1024 ..." gives "office-12". Blank
    // lines yield no word and are skipped.
    if (std::string id; words >> id) ids.push_back(id);
  }
  return ids;
}

int pdfPageCount(const fs::path& pdf) {
  int rc = 0;
  std::istringstream lines(runTool({"pdfinfo", pdf.string()}, &rc));
  if (rc != 0) return -1;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
  return -1;
}

std::string pdfText(const fs::path& pdf) {
  int rc = 0;
  std::string text = runTool({"pdftotext", "-layout", pdf.string(), "-"}, &rc);
  return rc == 0 ? text : std::string();
}

namespace {

// The problem text has meaning only while server is null; its initial value remains if the
// environment was never registered.
struct SharedCups {
  std::unique_ptr<CupsServer> server;
  std::string problem = "the CUPS server was not started";
};

SharedCups& sharedCups() {
  static SharedCups shared;
  return shared;
}

class CupsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SharedCups& shared = sharedCups();
    if (!CupsServer::available()) {
      shared.problem = "cupsd is not installed";
      return;
    }
    try {
      // A failed start is recorded, not thrown, so tests that need no printer still run and the
      // others can report the reason.
      shared.server = std::make_unique<CupsServer>();
    } catch (const std::exception& e) {
      shared.problem = e.what();
    }
  }
  // Stops the daemon while the program is still running, not during the destruction of statics.
  void TearDown() override { sharedCups().server.reset(); }
};

}  // namespace

// Returns a value so that the call can initialise a variable at namespace scope, which happens
// before main runs the tests.
bool registerSharedCupsServer() {
  ::testing::AddGlobalTestEnvironment(new CupsEnvironment);  // gtest owns it
  return true;
}

CupsServer* sharedCupsServer() { return sharedCups().server.get(); }
const std::string& sharedCupsProblem() { return sharedCups().problem; }

}  // namespace lnstm::test
