// lnstm print-all (see print_all_command.h): the selection, the run, the
// progress bar, Ctrl+C and the summary.
#include "programs/host/print_all_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "payroll/data/loan_selection.h"
#include "programs/call/module_loader.h"
#include "programs/host/print_command.h"
#include "payroll/data/data_library.h"
#include "runtime/text/codepage.h"

namespace host {
namespace {

namespace bulk = app::bulk;
namespace data = payroll::data;

// Set by the signal handler; what the run's workers look at.
std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) { interruptRequested.store(true); }

// Ctrl+C while the run lasts: the first stops taking loans (the handler
// then goes back to the default, so a second one ends the process at
// once); the earlier handling comes back afterwards.
class InterruptHandling {
 public:
  InterruptHandling() {
    interruptRequested = false;
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptHandling() {
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
  }
  InterruptHandling(const InterruptHandling&) = delete;
  InterruptHandling& operator=(const InterruptHandling&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// The progress bar on standard error, redrawn in place, when standard
// error is a terminal; nothing otherwise (a log gets the summary only).
class ProgressBar {
 public:
  ProgressBar() : terminal_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() { finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void draw(const bulk::Progress& p) {
    if (!terminal_ || p.total == 0) return;
    std::fprintf(stderr, "\r\033[K%s", progressLine(p).c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void finish() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool terminal_;
  bool drawn_ = false;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string minutesAndSeconds(double s) {
  const auto total = static_cast<long>(std::lround(s));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// The codes the options give (UTF-8, as the database holds them).
data::LoanFilter filterOf(const PrintAllOptions& o) { return {o.employee, o.loanClass, o.payrollType}; }

// A selection that selects nothing is a run that produces nothing: most
// likely a mistyped code, which a silent success would hide.
std::string noLoansText(const PrintAllOptions& o) {
  std::string filters;
  const auto add = [&filters](const char* what, const std::optional<std::string>& code) {
    if (!code) return;
    filters += filters.empty() ? " (" : ", ";
    filters += std::string(what) + " '" + *code + "'";
  };
  add("empleado", o.employee);
  add("clase", o.loanClass);
  add("tipo de nómina", o.payrollType);
  if (filters.empty()) return "no hay préstamos en " + o.db + ": no se produjo ningún estado";
  return "ningún préstamo cumple la selección" + filters + "): no se produjo ningún estado";
}

std::vector<data::LoanKey> selectedLoans(const PrintAllOptions& o) {
  requireDatabase(o.db);
  data::open(o.db);
  const data::LoanSelection selection = data::selectLoans(filterOf(o));
  data::close();
  if (selection.outcome.failed()) throw DataFailure(rt::toUtf8(selection.outcome.message));
  if (selection.loans.empty()) throw std::runtime_error(noLoansText(o));
  return selection.loans;
}

// The company, the user and the page-header record as `lnstm print`
// completes them from the remembered settings.
bulk::Job jobOf(const PrintAllOptions& o, std::vector<data::LoanKey> loans) {
  PrintOptions print;
  print.company = o.company;
  print.user = o.user;
  print.mam = o.mam;
  print.device->destination = o.destination;
  const PrintOptions completed = withRememberedSettings(print, app::loadUserSettings());
  bulk::Job job;
  job.database = o.db;
  job.loans = std::move(loans);
  job.folder = o.outDir;
  // As the statement reads it: "Disco " with its trailing blank is the PDF too.
  job.format = payroll::destinationOf(o.destination) == payroll::Destination::Disk ? app::bulk::BatchFormat::Pdf
                                                                                   : app::bulk::BatchFormat::PageImages;
  job.force = o.force;
  job.workers = o.jobs;
  job.pageHeader = completed.mam;
  job.company = completed.company.value_or("");
  job.user = completed.user.value_or(app::loginName());
  job.printer = completed.device->printer;
  return job;
}

}  // namespace

std::string progressLine(const bulk::Progress& p) {
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = p.total == 0 ? kWidth : p.done * kWidth / p.total;
  std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] ";
  line += std::to_string(p.done) + "/" + std::to_string(p.total);
  const double elapsed = seconds(p.elapsed);
  if (p.done > 0 && elapsed > 0) {
    const double rate = static_cast<double>(p.done) / elapsed;
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f estados/s", rate);
    line += text;
    line += "  quedan " + minutesAndSeconds(static_cast<double>(p.total - p.done) / rate);
  }
  return line;
}

int exitStatusOf(const bulk::Summary& s) {
  if (!s.failure.empty()) return kExitFailure;
  bool other = false, data = false, output = false, early = false;
  for (const bulk::Result& r : s.results) {
    other = other || r.cause == bulk::Cause::Other;
    data = data || r.cause == bulk::Cause::Data;
    output = output || r.cause == bulk::Cause::Output;
    early = early || r.cause == bulk::Cause::EndedEarly;
  }
  if (other) return kExitFailure;
  if (s.interrupted) return kExitInterrupted;
  if (data) return kExitDataFailure;
  if (output) return kExitOutputFailed;
  if (early) return kExitEndedEarly;
  return kExitProduced;
}

std::string summaryLine(const bulk::Summary& s, const std::string& folder) {
  std::size_t produced = 0, kept = 0, early = 0, failed = 0;
  for (const bulk::Result& r : s.results) {
    if (r.kept) ++kept;
    else if (r.row.outcome == bulk::ManifestOutcome::Produced) ++produced;
    else if (r.row.outcome == bulk::ManifestOutcome::EndedEarly) ++early;
    else ++failed;
  }
  const std::size_t done = produced + early + failed;
  std::string line = std::to_string(s.loans) + " préstamos: " + std::to_string(produced) + " producidos, " +
                     std::to_string(kept) + " conservados, " + std::to_string(early) + " terminaron antes, " +
                     std::to_string(failed) + " fallaron";
  if (const std::size_t undone = s.loans - s.results.size(); undone > 0)
    line += ", " + std::to_string(undone) + " sin hacer" + (s.failure.empty() ? " (interrumpido)" : "");
  char timing[96];
  const double elapsed = seconds(s.elapsed);
  std::snprintf(timing, sizeof timing, "; %.1f s, %.1f estados/s con %u %s", elapsed,
                elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0, s.workers, s.workers == 1 ? "hilo" : "hilos");
  line += timing;
  line += "; manifiesto: " + folder + "/" + bulk::kManifestName;
  return line;
}

int printAll(const PrintAllOptions& o) {
  app::StatementModule module;  // before the database: a missing module is the first thing to know
  bulk::Job job = jobOf(o, selectedLoans(o));
  bulk::Summary summary;
  {
    const InterruptHandling interrupts;
    ProgressBar bar;
    summary = bulk::produceStatements(
        job, [&module] { module.call(); }, interruptRequested,
        [&bar](const bulk::Progress& p) { bar.draw(p); });
  }
  if (!summary.failure.empty()) std::cerr << "lnstm: " << summary.failure << "\n";
  std::cout << summaryLine(summary, o.outDir) << std::endl;
  return exitStatusOf(summary);
}

}  // namespace host
