// Statements in bulk: how many statements a second `lnstm print-all`
// produces on a payroll of 1,000 loans with 1, 2, 4 and 8 threads, against
// one `lnstm print` process per loan, as statements were made before it.
//
// The payroll is the tests' generated one (the demo's rules with varied
// terms, ledgers and deductions) in a SQLite file; the statements go to
// "Disco" (one PDF each) in a temporary folder. Each figure is the whole
// command's wall time, the loading of Qt and the module included; the
// processes per loan are timed on the first LNSTM_BENCH_SINGLES loans
// (100 by default), one after another. LNSTM_BENCH_DIR names the folder
// the database and the statements go to (by default a temporary folder in
// TMPDIR): the disk written to weighs in, each statement's file being
// synced to it. Targets: N threads at least 0.7 × N
// times the rate of one thread, up to the number of cores, and 8 threads
// at least 20 times the rate of a process per loan.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "payroll_data/libraries/data_library.h"
#include "tests/support/generated_payroll.h"

namespace {

namespace data = payroll::data;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLoans = 1000;
constexpr unsigned kThreads[] = {1, 2, 4, 8};

QString lnstmProgram() { return QCoreApplication::applicationDirPath() + "/lnstm"; }

// Runs the command to its end; its wall time in seconds.
double timed(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LNSTM_FIXED_NOW", "2026-12-22T10:30:00");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const Clock::time_point start = Clock::now();
  p.start(lnstmProgram(), args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("lnstm " + args.join(' ').toStdString() + " failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t singlesToTime() {
  const char* text = std::getenv("LNSTM_BENCH_SINGLES");
  const long n = text ? std::strtol(text, nullptr, 10) : 100;
  return static_cast<std::size_t>(std::clamp<long>(n, 1, static_cast<long>(kLoans)));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QByteArray where = qgetenv("LNSTM_BENCH_DIR");
  QTemporaryDir dir(where.isEmpty() ? QDir::tempPath() + "/lnstm-bench-XXXXXX" : QString::fromLocal8Bit(where) + "/lnstm-bench-XXXXXX");
  if (!dir.isValid()) return 1;
  const QString db = dir.filePath("payroll.sqlite");
  data::open(db.toStdString());
  data::createSchema();
  const std::vector<data::LoanKey> loans = lnstm::test::createGeneratedPayroll(kLoans - 5);
  data::close();

  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("print-all, %zu loans to Disco, %u cores\n", loans.size(), cores);
  double oneThread = 0;
  double eightThreads = 0;
  for (const unsigned n : kThreads) {
    const double s = timed({"print-all", "--db", db, "--out-dir", dir.filePath(QString("threads-%1").arg(n)),
                            "--jobs", QString::number(n), "--company", "Bench"});
    const double rate = static_cast<double>(loans.size()) / s;
    if (n == 1) oneThread = rate;
    if (n == 8) eightThreads = rate;
    std::printf("  %u thread%s  %7.1f statements/s  (%.2f s)", n, n == 1 ? " " : "s", rate, s);
    if (n > 1)
      std::printf("  %.2f x one thread (target at least %.1f)", rate / oneThread, 0.7 * std::min(n, cores));
    std::printf("\n");
  }

  const std::size_t singles = singlesToTime();
  double total = 0;
  for (std::size_t i = 0; i < singles; ++i) {
    const QString out = dir.filePath(QString("single/%1.pdf").arg(i));
    total += timed({"print", "--db", db, "--employee", QString::fromStdString(loans[i].employee), "--loan",
                    QString::fromStdString(loans[i].loan), "--batch", "--dest", "Disco", "--preview", "print",
                    "--out", out, "--company", "Bench"});
  }
  const double perProcess = static_cast<double>(singles) / total;
  std::printf("  one lnstm print per loan  %7.1f statements/s  (%zu loans, %.2f s)\n", perProcess, singles, total);
  std::printf("  8 threads: %.1f x one process per loan (target at least 20)\n", eightThreads / perProcess);
  return 0;
}
