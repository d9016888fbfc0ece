// Statements in bulk: how many statements a second `lnstm print-all`
// produces on a payroll of 1,000 loans with 1, 2, 4 and 8 threads, against
// one `lnstm print` process per loan, as statements were made before it;
// and with one thread per core, the default, when there are more than 8.
//
// The payroll is the tests' generated one (the demo's rules with varied
// terms, ledgers and deductions) in a SQLite file; the statements go to
// "Disco" (one PDF each) in a temporary folder. Each figure is the whole
// command's wall time, the loading of Qt and the module included; the
// processes per loan are timed on the first LNSTM_BENCH_SINGLES loans
// (100 by default), one after another. Each figure is the best of
// LNSTM_BENCH_RUNS runs (3 by default). LNSTM_BENCH_DIR names the folder
// the database, the statements and their page images go to (by default a
// temporary folder in TMPDIR): the disk written to weighs in, each
// statement's file and its folder being synced to it, so a memory file
// system (/dev/shm) shows the statements' own work alone. Targets: N
// threads at least 0.7 × N times the rate of one thread, up to the number
// of cores, and 8 threads at least 20 times the rate of a process per
// loan.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "payroll/data/data_library.h"
#include "runtime/files/new_file.h"
#include "runtime/files/shared_folder_sync.h"
#include "tests/support/generated_payroll.h"

namespace {

namespace data = payroll::data;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLoans = 1000;
constexpr unsigned kThreads[] = {1, 2, 4, 8};

QString lnstmProgram() { return QCoreApplication::applicationDirPath() + "/lnstm"; }

// LNSTM_BENCH_DIR, when given: the folder of everything the runs write.
QString benchFolder() { return QString::fromLocal8Bit(qgetenv("LNSTM_BENCH_DIR")); }

// Runs the command to its end; its wall time in seconds.
double timed(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LNSTM_FIXED_NOW", "2026-12-22T10:30:00");
  if (!benchFolder().isEmpty()) env.insert("TMPDIR", benchFolder());  // the page images too
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const Clock::time_point start = Clock::now();
  p.start(lnstmProgram(), args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("lnstm " + args.join(' ').toStdString() + " failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t fromEnvironment(const char* name, long byDefault, long most) {
  const char* text = std::getenv(name);
  const long n = text ? std::strtol(text, nullptr, 10) : byDefault;
  return static_cast<std::size_t>(std::clamp<long>(n, 1, most));
}

// The best of `runs` timings of the same work: on a machine that runs
// other work too, the least disturbed.
template <class Work>
double best(std::size_t runs, Work work) {
  double fastest = work();
  for (std::size_t i = 1; i < runs; ++i) fastest = std::min(fastest, work());
  return fastest;
}

// The average size of the PDFs in a folder.
std::size_t averagePdfSize(const QString& folder) {
  std::size_t files = 0, bytes = 0;
  for (QDirIterator it(folder, {"*.pdf"}, QDir::Files); it.hasNext();) {
    bytes += static_cast<std::size_t>(QFileInfo(it.next()).size());
    ++files;
  }
  return files == 0 ? 0 : bytes / files;
}

// The files of a run alone (see above): `count` files of `size` bytes
// into `folder`, over those of the round before, on `threads` threads;
// the wall time in seconds.
double filesAlone(const std::string& folder, std::size_t count, std::size_t size, unsigned threads) {
  namespace files = rt::files;
  files::makeFolders(folder);
  const std::string bytes(size, 'x');
  files::SharedFolderSync folderSync(folder);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const Clock::time_point start = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;) {
          const std::string name = folder + "/" + std::to_string(k) + ".pdf";
          const std::string hidden = folder + "/." + std::to_string(k) + "~";
          files::NewFile file(hidden);
          const bool made = file.open() && file.write(bytes) && file.finish() && file.putInPlace() &&
                            std::rename(hidden.c_str(), name.c_str()) == 0 && folderSync.sync() == 0;
          if (!made) failed = true;
        }
      });
  }
  if (failed) throw std::runtime_error("the files alone could not be written in " + folder);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir((benchFolder().isEmpty() ? QDir::tempPath() : benchFolder()) + "/lnstm-bench-XXXXXX");
  if (!dir.isValid()) return 1;
  const QString db = dir.filePath("payroll.sqlite");
  data::open(db.toStdString());
  data::createSchema();
  const std::vector<data::LoanKey> loans = lnstm::test::createGeneratedPayroll(kLoans - 5);
  data::close();

  const std::size_t runs = fromEnvironment("LNSTM_BENCH_RUNS", 3, 100);
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("print-all, %zu loans to Disco, %u cores\n", loans.size(), cores);
  // Untimed: the first timed run must not pay for reading the database
  // and the fonts into the system's caches.
  timed({"print-all", "--db", db, "--out-dir", dir.filePath("warm-up"), "--company", "Bench"});
  std::vector<unsigned> counts(std::begin(kThreads), std::end(kThreads));
  if (cores > counts.back()) counts.push_back(cores);  // the default: one per core
  double oneThread = 0;
  double eightThreads = 0;
  double filesOneThread = 0;
  const std::size_t pdfSize = averagePdfSize(dir.filePath("warm-up"));
  std::printf("  (the files alone: %zu bytes each, as the statements' PDFs)\n", pdfSize);
  for (const unsigned n : counts) {
    const double s = best(runs, [&] {
      return timed({"print-all", "--db", db, "--out-dir", dir.filePath(QString("threads-%1").arg(n)), "--jobs",
                    QString::number(n), "--force", "--company", "Bench"});
    });
    const double alone = best(runs, [&] {
      return filesAlone(dir.filePath(QString("files-%1").arg(n)).toStdString(), loans.size(), pdfSize, n);
    });
    const double rate = static_cast<double>(loans.size()) / s;
    const double filesRate = static_cast<double>(loans.size()) / alone;
    if (n == 1) {
      oneThread = rate;
      filesOneThread = filesRate;
    }
    if (n == 8) eightThreads = rate;
    std::printf("  %u thread%s  %7.1f statements/s  (%.2f s)", n, n == 1 ? " " : "s", rate, s);
    if (n > 1)
      std::printf("  %.2f x one thread (target at least %.1f)", rate / oneThread, 0.7 * std::min(n, cores));
    std::printf("; the files alone %7.1f/s", filesRate);
    if (n > 1) std::printf(", %.2f x one thread", filesRate / filesOneThread);
    std::printf("\n");
  }

  const std::size_t singles = fromEnvironment("LNSTM_BENCH_SINGLES", 100, static_cast<long>(kLoans));
  const double total = best(runs, [&] {
    double sum = 0;
    for (std::size_t i = 0; i < singles; ++i) {
      const QString out = dir.filePath(QString("single/%1.pdf").arg(i));
      sum += timed({"print", "--db", db, "--employee", QString::fromStdString(loans[i].employee), "--loan",
                    QString::fromStdString(loans[i].loan), "--batch", "--dest", "Disco", "--preview", "print",
                    "--out", out, "--company", "Bench"});
    }
    return sum;
  });
  const double perProcess = static_cast<double>(singles) / total;
  std::printf("  one lnstm print per loan  %7.1f statements/s  (%zu loans, %.2f s)\n", perProcess, singles, total);
  std::printf("  8 threads: %.1f x one process per loan (target at least 20)\n", eightThreads / perProcess);
  return 0;
}
