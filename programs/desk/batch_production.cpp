// Producing statements into a folder (see batch_production.h).
#include "programs/desk/batch_production.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "programs/bulk/folder_lock.h"
#include "programs/bulk/staged_output.h"
#include "payroll/print_setup/print_setup.h"
#include "runtime/preview/print_preview.h"
#include "runtime/windows/windows.h"

namespace app {
namespace {

// The batch form for one run, undone on every way out.
class BatchForm {
 public:
  BatchForm() : wasInteractive_(rt::interactive()) {
    rt::setInteractive(false);
    rt::setStopAnswer(rt::StopAnswer::Continue);
  }
  ~BatchForm() {
    payroll::clearBatchDevice();
    rt::setPreviewAnswer(false);
    rt::setStopAnswer(rt::StopAnswer::EndApplication);
    rt::setInteractive(wasInteractive_);
  }
  BatchForm(const BatchForm&) = delete;
  BatchForm& operator=(const BatchForm&) = delete;

 private:
  bool wasInteractive_;
};

payroll::DeviceChoice choiceFor(const BatchJob& job, const QString& base) {
  payroll::DeviceChoice c;
  c.destination = payroll::destinationName(job.format == BatchFormat::Pdf ? payroll::Destination::Disk
                                                                        : payroll::Destination::MetaFile);
  c.printer = job.printer;
  c.outputBase = base.toStdString();
  return c;
}

void failOutput(BatchResult& r, const QString& why) {
  r.outcome = CallOutcome::OutputFailed;
  r.message += (r.message.isEmpty() ? QString() : QStringLiteral("\n")) + why;
}

// The statement, made under its staged names, put in place when it was
// produced, else dropped: the earlier files stay as they were. A statement
// produced whose staged file is not there (gone with its folder) is an
// output that failed.
void settle(BatchResult& r, const bulk::StagedStatement& staged) {
  if (r.outcome != CallOutcome::Produced) {
    staged.discard();
    return;
  }
  const QString file = QString::fromStdString(staged.finalFile());
  if (!staged.made()) return failOutput(r, QStringLiteral("no se escribió %1").arg(QDir::toNativeSeparators(file)));
  if (const bulk::StagedStatement::Placing placed = staged.putInPlace(); !placed.ok())
    return failOutput(r, QString::fromStdString(placed.outcome.reason));
  r.file = file;
}

// The folder a run writes into, as it was when the run began: the module
// makes an output folder that is missing, so a folder removed under the run
// would be made again without a word, the earlier statements gone with it.
// The folder is held open, so that its inode is not given to a folder made
// again at its name while the run looks.
class RunFolder {
 public:
  explicit RunFolder(const QString& path) : path_(QFile::encodeName(path).toStdString()) {
    QDir().mkpath(path);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~RunFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Still at its name, and still linked there (not removed).
  bool stillThere() const {
    struct stat held {}, named {};
    if (fd_ < 0 || ::fstat(fd_, &held) != 0 || held.st_nlink == 0) return false;
    return ::stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

QString folderLostText(const QString& folder) {
  return QStringLiteral("La carpeta %1 desapareció mientras se producían los estados; la producción se detuvo")
      .arg(QDir::toNativeSeparators(folder));
}

// A result names only a file that is there: a produced statement whose
// file is not (it went with its folder) is an output that failed.
void keepOnlyFilesThere(std::vector<BatchResult>& results) {
  for (BatchResult& r : results) {
    if (r.file.isEmpty() || QFileInfo::exists(r.file)) continue;
    r.message = QStringLiteral("su archivo %1 ya no está en la carpeta").arg(QDir::toNativeSeparators(r.file));
    r.file.clear();
    if (r.outcome == CallOutcome::Produced) r.outcome = CallOutcome::OutputFailed;
  }
}

BatchResult runOne(const BatchJob& job, const BatchItem& item, const QString& base, StatementSession& session,
                   StatementRequest request) {
  BatchResult r{item, CallOutcome::NotRun, {}, {}};
  const payroll::DeviceChoice choice = choiceFor(job, base);
  // A path the settings cannot hold is told as such, not as an abandoned dialog.
  if (const payroll::DeviceOutcome checked = payroll::checkDeviceChoice(choice); checked.refused()) {
    r.message = QString::fromStdString(checked.message);
    return r;
  }
  if (!QDir().mkpath(QFileInfo(base).absolutePath())) {
    r.message = QStringLiteral("No se pudo crear la carpeta %1").arg(QFileInfo(base).absolutePath());
    return r;
  }
  const bulk::StagedStatement staged(job.format, base.toStdString());
  staged.removeLeftovers();
  payroll::setBatchDevice(choiceFor(job, QString::fromStdString(staged.stagedBase())));
  rt::setPreviewAnswer(job.format == BatchFormat::Pdf);  // "Disco" writes its file when printed
  request.employee = item.employee.toStdString();
  request.loan = item.loan.toStdString();
  // A statement made after a refused SQL statement that was gone on from
  // stands on part of its data (outcomeOfCall): it is not put in place of
  // the earlier one.
  const StatementResult s = session.print(request);
  r.outcome = s.outcome;
  r.message = QString::fromStdString(staged.finalNames(s.message));
  // A statement not produced leaves whatever an earlier run wrote there: not this run's file.
  settle(r, staged);
  return r;
}

}  // namespace

std::vector<QString> outputBases(const BatchJob& job) {
  std::vector<payroll::data::LoanKey> loans;
  loans.reserve(job.items.size());
  for (const BatchItem& item : job.items) loans.push_back({item.employee.toStdString(), item.loan.toStdString()});
  return bulk::outputBases(job.folder, job.format, loans);
}

BatchRun produceStatements(const BatchJob& job, StatementSession& session, const StatementRequest& common,
                           const std::function<bool(int done)>& proceed) {
  const std::vector<QString> bases = outputBases(job);
  BatchRun run;
  run.results.reserve(job.items.size());
  const RunFolder folder(job.folder);
  // One run at a time into a folder, as print-all takes it.
  const bulk::FolderLock lock(job.folder.toStdString());
  if (!lock.held()) {
    for (const BatchItem& item : job.items)
      run.results.push_back({item, CallOutcome::NotRun, QString::fromStdString(lock.failure()), {}});
    proceed(static_cast<int>(job.items.size()));
    return run;
  }
  const BatchForm form;
  bool cancelled = false;
  for (std::size_t i = 0; i < job.items.size(); ++i) {
    cancelled = cancelled || !proceed(static_cast<int>(i));
    run.folderLost = run.folderLost || !folder.stillThere();
    if (cancelled || run.folderLost) {
      run.results.push_back({job.items[i], cancelled ? CallOutcome::Cancelled : CallOutcome::NotRun,
                             cancelled ? QString() : folderLostText(job.folder), {}});
      continue;
    }
    run.results.push_back(runOne(job, job.items[i], bases[i], session, common));
  }
  run.folderLost = run.folderLost || !folder.stillThere();
  keepOnlyFilesThere(run.results);
  proceed(static_cast<int>(job.items.size()));
  return run;
}

QString outcomeText(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::Produced: return QStringLiteral("Producido");
    case CallOutcome::EndedEarly: return QStringLiteral("Terminó antes");
    case CallOutcome::OutputFailed: return QStringLiteral("Falló la salida");
    case CallOutcome::DataFailure: return QStringLiteral("Falla de la base de datos");
    case CallOutcome::NotRun: return QStringLiteral("No se produjo");
    case CallOutcome::Cancelled: return QStringLiteral("Cancelado");
  }
  return {};
}

}  // namespace app
