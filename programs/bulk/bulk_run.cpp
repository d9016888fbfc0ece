// Producing statements in bulk on worker threads (see bulk_run.h).
#include "programs/bulk/bulk_run.h"

#include <QDir>
#include <QString>

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "programs/bulk/batch_names.h"
#include "programs/bulk/folder_lock.h"
#include "programs/bulk/staged_output.h"
#include "programs/call/statement_call.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/files/files.h"
#include "runtime/files/new_file.h"
#include "runtime/files/shared_folder_sync.h"
#include "runtime/preview/print_preview.h"
#include "runtime/printer/printer.h"
#include "runtime/report/report.h"
#include "runtime/windows/windows.h"

namespace app::bulk {
namespace {

namespace data = payroll::data;
using Clock = std::chrono::steady_clock;

// How often the calling thread tells the progress while nothing finishes,
// and at most while statements finish.
constexpr auto kProgressEvery = std::chrono::milliseconds(200);
constexpr auto kProgressAtMost = std::chrono::milliseconds(50);
// How often, at most, the manifest is written again while statements
// finish: each writing is synced to the disk, which the statements' own
// files need too. A run killed in between leaves their files without
// their rows; the next run keeps those files all the same.
constexpr auto kManifestAtMost = std::chrono::milliseconds(100);

constexpr const char* kKeptMessage = "archivo de una ejecución anterior, conservado";
constexpr const char* kEarlierKeptMessage = "se conservó el archivo de la ejecución anterior";

// The process's window and answer settings for a run, put back (as the
// desk keeps them) on every way out.
class RunForm {
 public:
  explicit RunForm(BatchFormat format) : wasInteractive_(rt::interactive()) {
    rt::setInteractive(false);
    rt::setStopAnswer(rt::StopAnswer::Continue);
    rt::setPreviewAnswer(format == BatchFormat::Pdf);
  }
  ~RunForm() {
    rt::setPreviewAnswer(false);
    rt::setStopAnswer(rt::StopAnswer::EndApplication);
    rt::setInteractive(wasInteractive_);
  }
  RunForm(const RunForm&) = delete;
  RunForm& operator=(const RunForm&) = delete;

 private:
  bool wasInteractive_;
};

// Where one statement goes.
struct Target {
  std::size_t loan = 0;   // its place in the job's list
  std::string base;       // the device choice's output base
  std::string file;       // the statement's file: the PDF, or the index of the pages
  std::string relative;   // that file, relative to the job's folder
};

std::vector<Target> targetsOf(const Job& job) {
  const QDir folder(QString::fromStdString(job.folder));
  const std::vector<QString> names = outputNames(job.format, job.loans);
  std::vector<Target> targets;
  targets.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString base = folder.filePath(names[i]);
    const QString suffix = job.format == BatchFormat::Pdf ? QString() : QStringLiteral(".wsy");
    targets.push_back({i, base.toStdString(), (base + suffix).toStdString(), (names[i] + suffix).toStdString()});
  }
  return targets;
}

// A statement's file is there: a file (a folder or a device at its name
// is none).
bool isThere(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// The earlier manifest's row of a loan: that manifest holds the key as
// its cells keep it.
const ManifestRow* earlierRow(const std::map<data::LoanKey, ManifestRow>& earlier, const data::LoanKey& key) {
  const auto row = earlier.find({cellText(key.employee), cellText(key.loan)});
  return row == earlier.end() ? nullptr : &row->second;
}

// The statement kept as an earlier run left it: that run's row, when its
// manifest has one for this file, else what can be said without it.
Result keptResult(const data::LoanKey& key, const Target& t,
                  const std::map<data::LoanKey, ManifestRow>& earlier) {
  Result r;
  r.kept = true;
  if (const ManifestRow* row = earlierRow(earlier, key); row != nullptr && row->file == t.relative) {
    r.row = *row;
    r.row.key = key;
    return r;
  }
  r.row = {key, ManifestOutcome::Produced, kKeptMessage, t.relative, {}, {}, {}};
  return r;
}

// A statement whose file is there is done, unless the job forces it or the
// earlier manifest says it was not produced (a forced run that failed
// leaves the file of the run before it).
bool isDone(const Job& job, const Target& t, const std::map<data::LoanKey, ManifestRow>& earlier) {
  if (job.force || !isThere(t.file)) return false;
  const ManifestRow* row = earlierRow(earlier, job.loans[t.loan]);
  return row == nullptr || row->outcome == ManifestOutcome::Produced;
}

// The messages one call gave on its thread.
struct CallMessages {
  std::string text;

  void add(std::string_view line) {
    if (line.empty()) return;
    if (!text.empty()) text += "; ";
    text += line;
  }
};

// Failed, with the messages the call gave.
Result failedAs(Result r, Cause cause) {
  r.row.outcome = ManifestOutcome::Failed;
  r.cause = cause;
  return r;
}

Result failedWith(Result r, Cause cause, std::string message) {
  r.row.message = std::move(message);
  return failedAs(std::move(r), cause);
}

payroll::DeviceChoice choiceFor(const Job& job, const Target& t) {
  payroll::DeviceChoice c;
  c.destination = payroll::destinationName(job.format == BatchFormat::Pdf ? payroll::Destination::Disk
                                                                        : payroll::Destination::MetaFile);
  c.printer = job.printer;
  c.outputBase = t.base;
  return c;
}

// What came of a call that ran, the statement still under its staged
// names: put in place when it stands, else dropped. A statement made
// after a refused SQL statement that was gone on from stands on part of
// its data: a failure on the database, whatever else came of it
// (outcomeOfCall).
Result outcomeOf(Result r, CallOutcome called, const StagedStatement& staged, const Target& t,
                 rt::files::SharedFolderSync& folderSync) {
  switch (called) {
    case CallOutcome::Produced: {
      if (!staged.made()) {
        if (r.row.message.empty()) r.row.message = "no se escribió " + t.file;
        return failedAs(std::move(r), Cause::Output);
      }
      if (StagedStatement::Placing placed = staged.putInPlace(&folderSync); !placed.ok()) {
        r.replaced = placed.replaced;
        return failedWith(std::move(r), Cause::Output, std::move(placed.outcome.reason));
      }
      r.row.outcome = ManifestOutcome::Produced;
      r.row.file = t.relative;
      r.row.pages = payroll::GlobalFigures.pages;
      r.row.lines = payroll::GlobalFigures.lines;
      r.row.totalToPay = payroll::GlobalFigures.totalToPay;
      return r;
    }
    case CallOutcome::EndedEarly:
      r.row.outcome = ManifestOutcome::EndedEarly;
      r.cause = Cause::EndedEarly;
      return r;
    case CallOutcome::OutputFailed: return failedAs(std::move(r), Cause::Output);
    case CallOutcome::DataFailure: return failedAs(std::move(r), Cause::Data);
    case CallOutcome::NotRun:
    case CallOutcome::Cancelled: break;
  }
  return failedAs(std::move(r), Cause::Other);
}

// A statement not produced leaves the file of the run before it, and
// says so; unless it failed after that file had given way to its own.
Result toldKept(Result r, const Target& t) {
  if (r.row.outcome == ManifestOutcome::Produced || r.replaced || !isThere(t.file)) return r;
  if (!r.row.message.empty()) r.row.message += "; ";
  r.row.message += kEarlierKeptMessage;
  return r;
}

// One statement on this worker's thread and connection, made under its
// staged names (staged_output.h).
Result produceOne(const Job& job, const Target& t, const std::function<void()>& procedure,
                  rt::files::SharedFolderSync& folderSync) {
  const data::LoanKey& loan = job.loans[t.loan];
  Result r;
  r.row.key = loan;
  payroll::DeviceChoice choice = choiceFor(job, t);
  // A path the settings cannot hold is told as such, not as a dialog left.
  if (payroll::DeviceOutcome checked = payroll::checkDeviceChoice(choice); checked.refused())
    return failedWith(std::move(r), Cause::Other, std::move(checked.message));
  const StagedStatement staged(job.format, t.base);
  choice.outputBase = staged.stagedBase();  // never longer than the final base
  payroll::setThreadBatchDevice(choice);  // this worker's own: the others choose at the same time

  CallMessages said;
  CallOutcome called = CallOutcome::NotRun;
  {
    const rt::ThreadMessageSink sink([&said](rt::MessageKind, std::string_view line) { said.add(line); });
    try {
      loadStatementRecords(loan.employee, loan.loan, job.pageHeader);
    } catch (const RecordsFailure& e) {
      return failedWith(std::move(r), Cause::Data, e.what());
    } catch (const std::exception& e) {
      return failedWith(std::move(r), Cause::Other, e.what());
    }
    called = callModule(procedure);
  }
  r.row.message = staged.finalNames(said.text);
  Result result = outcomeOf(std::move(r), called, staged, t, folderSync);
  if (result.row.outcome != ManifestOutcome::Produced) staged.discard();
  return result;
}

// Whatever goes wrong around one statement ends that statement only.
Result produceOneTold(const Job& job, const Target& t, const std::function<void()>& procedure,
                      rt::files::SharedFolderSync& folderSync) {
  try {
    return toldKept(produceOne(job, t, procedure, folderSync), t);
  } catch (const std::exception& e) {
    StagedStatement(job.format, t.base).discard();
    Result r;
    r.row.key = job.loans[t.loan];
    return toldKept(failedWith(std::move(r), Cause::Other, e.what()), t);
  }
}

// What the workers and the calling thread share.
struct Shared {
  explicit Shared(const std::string& folder) : folderSync(folder) {}
  // The syncs of the folder the PDFs are renamed into.
  rt::files::SharedFolderSync folderSync;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::size_t, Result>> finished;  // by place in the to-do list, not yet taken
  unsigned running = 0;    // workers that have not ended
  unsigned connected = 0;  // workers that opened their connection
  std::string connectionFailure;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halt{false};
};

// The data library's connection of this thread for as long as it lives.
class Connection {
 public:
  explicit Connection(const std::string& database) { data::open(database); }
  ~Connection() { data::close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

void work(const Job& job, const std::vector<Target>& toDo, const std::function<void()>& procedure,
          const std::atomic<bool>& stop, Shared& shared) {
  const auto ended = [&shared] {
    {
      const std::lock_guard lock(shared.mutex);
      --shared.running;
    }
    shared.changed.notify_all();
  };
  std::optional<Connection> connection;
  try {
    connection.emplace(job.database);
  } catch (const std::exception& e) {
    {
      const std::lock_guard lock(shared.mutex);
      if (shared.connectionFailure.empty()) shared.connectionFailure = e.what();
    }
    ended();
    return;
  }
  {
    const std::lock_guard lock(shared.mutex);
    ++shared.connected;
  }
  // The run holds its folder: it cleared it of abandoned temporaries when
  // it began, and syncs it for the statements it puts in place (the
  // workers share the syncs).
  rt::printer().outputFolderHeld = true;
  while (!stop.load() && !shared.halt.load()) {
    const std::size_t k = shared.next.fetch_add(1);
    if (k >= toDo.size()) break;
    Result r = produceOneTold(job, toDo[k], procedure, shared.folderSync);
    {
      const std::lock_guard lock(shared.mutex);
      shared.finished.emplace_back(k, std::move(r));
    }
    shared.changed.notify_all();
  }
  connection.reset();
  ended();
}

// A run allocates and frees much the same memory statement after
// statement, on every worker at once. glibc's allocator, left to itself,
// grows each thread's arena a little at a time and hands its free top back
// after each statement: each a change of the process's mappings, made one
// at a time under its lock, that every core running a worker drops from
// its TLB, and memory that the next statement faults in again. Grown in
// larger steps and kept up to what the busiest moment used, it is mapped
// once. The setting is the process's and stays: the process that runs
// statements in bulk (lnstm print-all) is there for them.
void keepStatementsMemory() {
  ::mallopt(M_TOP_PAD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
}

unsigned workerCount(const Job& job, std::size_t statements) {
  const unsigned wanted = job.workers != 0 ? job.workers : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>(wanted, statements));
}

std::vector<ManifestRow> rowsOf(const std::vector<std::optional<Result>>& byLoan) {
  std::vector<ManifestRow> rows;
  for (const auto& entry : byLoan)
    if (entry) rows.push_back(entry->row);
  return rows;
}

}  // namespace

Summary produceStatements(const Job& job, const std::function<void()>& procedure, const std::atomic<bool>& stop,
                          const std::function<void(const Progress&)>& progress) {
  Summary summary;
  summary.loans = job.loans.size();
  const Clock::time_point started = Clock::now();
  // Read while the folder is locked and looked through, not by the
  // workers' first statements, all waiting for them.
  const std::jthread fontsRead = job.loans.empty() ? std::jthread() : rt::report::readSystemFontsAhead();
  if (const int error = rt::files::makeFolders(job.folder); error != 0) {
    summary.failure = "No se pudo crear la carpeta " + job.folder + ": " + rt::files::describe(error);
    return summary;
  }
  const FolderLock folderLock(job.folder);
  if (!folderLock.held()) {
    summary.failure = folderLock.failure();
    return summary;
  }
  rt::files::removeAbandonedTemporaries(job.folder);

  const std::map<data::LoanKey, ManifestRow> earlier = loadManifest(job.folder);
  std::vector<std::optional<Result>> byLoan(job.loans.size());
  std::vector<Target> toDo;
  const RunFolderNames listed(job.folder);
  for (Target& t : targetsOf(job)) {
    StagedStatement(job.format, t.base).removeLeftovers(listed);
    if (isDone(job, t, earlier)) byLoan[t.loan] = keptResult(job.loans[t.loan], t, earlier);
    else toDo.push_back(std::move(t));
  }
  summary.toDo = toDo.size();
  std::string manifestFailure = writeManifest(job.folder, rowsOf(byLoan));

  Shared shared(job.folder);
  std::size_t done = 0;
  if (manifestFailure.empty() && !toDo.empty()) {
    const RunForm form(job.format);
    setStatementGlobals(job.company, job.user);
    const unsigned workers = workerCount(job, toDo.size());
    keepStatementsMemory();
    shared.running = workers;
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
      threads.emplace_back([&] { work(job, toDo, procedure, stop, shared); });

    bool unwritten = false;
    Clock::time_point written = started;
    Clock::time_point told{};
    std::unique_lock lock(shared.mutex);
    for (bool allEnded = false; !allEnded;) {
      shared.changed.wait_for(lock, kProgressEvery, [&] { return !shared.finished.empty() || shared.running == 0; });
      std::vector<std::pair<std::size_t, Result>> finished = std::exchange(shared.finished, {});
      allEnded = shared.running == 0;
      lock.unlock();
      for (auto& [k, result] : finished) byLoan[toDo[k].loan] = std::move(result);
      done += finished.size();
      unwritten = unwritten || !finished.empty();
      const Clock::time_point now = Clock::now();
      if (unwritten && manifestFailure.empty() && (allEnded || now - written >= kManifestAtMost)) {
        manifestFailure = writeManifest(job.folder, rowsOf(byLoan));
        if (!manifestFailure.empty()) shared.halt = true;
        unwritten = false;
        written = now;
      }
      if (progress && (allEnded || now - told >= kProgressAtMost)) {
        progress({done, toDo.size(), now - started});
        told = now;
      }
      lock.lock();
    }
    lock.unlock();
    threads.clear();  // joined
    summary.workers = shared.connected;
  }

  summary.failure = manifestFailure;
  if (summary.failure.empty() && done < toDo.size() && shared.connected == 0)
    summary.failure = shared.connectionFailure;
  summary.interrupted = done < toDo.size();
  for (auto& entry : byLoan)
    if (entry) summary.results.push_back(std::move(*entry));
  summary.elapsed = Clock::now() - started;
  return summary;
}

}  // namespace app::bulk
