// Producing statements into a folder (see batch_production.h).
#include "application/desk/batch_production.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

#include "application/bulk/folder_lock.h"
#include "application/bulk/staged_output.h"
#include "payroll_data/libraries/print_setup.h"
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
  c.destination = job.format == BatchFormat::Pdf ? "Disco" : "MetaFile";
  c.printer = job.printer;
  c.outputBase = base.toStdString();
  return c;
}

// A statement made after a refused SQL statement that was gone on from
// stands on part of its data: it is not put in place of the earlier one.
Outcome outcomeOf(const StatementResult& s, bool wentOnAfterStop) {
  if (wentOnAfterStop && (s.outcome == Outcome::Produced || s.outcome == Outcome::OutputFailed))
    return Outcome::DataFailure;
  return s.outcome;
}

// The statement, made under its staged names, put in place when it was
// produced, else dropped: the earlier files stay as they were.
void settle(BatchResult& r, const bulk::StagedStatement& staged) {
  if (r.outcome != Outcome::Produced || !staged.made()) {
    staged.discard();
    return;
  }
  if (const std::string failure = staged.putInPlace(); !failure.empty()) {
    r.outcome = Outcome::OutputFailed;
    r.message += (r.message.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(failure);
    return;
  }
  r.file = QString::fromStdString(staged.finalFile());
}

BatchResult runOne(const BatchJob& job, const BatchItem& item, const QString& base, StatementSession& session,
                   StatementRequest request) {
  BatchResult r{item, Outcome::NotRun, {}, {}};
  const payroll::DeviceChoice choice = choiceFor(job, base);
  // A path the settings cannot hold is told as such, not as an abandoned dialog.
  if (const std::optional<std::string> error = payroll::deviceChoiceError(choice)) {
    r.message = QString::fromStdString(*error);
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
  const rt::ThreadStopCount stops;
  const StatementResult s = session.print(request);
  r.outcome = outcomeOf(s, stops.goneOn() > 0);
  r.message = QString::fromStdString(staged.finalNames(s.message));
  // A statement not produced leaves whatever an earlier run wrote there: not this run's file.
  settle(r, staged);
  return r;
}

// The folder made when missing and locked for the run, as print-all locks
// it: no two runs write into one folder at once. Nullopt when it cannot
// be made.
std::optional<bulk::FolderLock> lockedFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) return std::nullopt;
  return std::optional<bulk::FolderLock>(std::in_place, folder.toStdString());
}

}  // namespace

QString safeFileName(const QString& code) {
  QString safe = code;
  for (QChar& c : safe)
    if (!c.isLetterOrNumber() && c != u'-' && c != u'_') c = u'_';
  return safe;
}

std::vector<QString> outputBases(const BatchJob& job) {
  const QDir folder(job.folder);
  QSet<QString> taken;
  std::vector<QString> bases;
  for (const BatchItem& item : job.items) {
    const QString stem = safeFileName(item.employee) + u'_' + safeFileName(item.loan);
    QString name = stem;
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n) name = stem + QStringLiteral("_%1").arg(n);
    taken.insert(name.toCaseFolded());
    bases.push_back(job.format == BatchFormat::Pdf ? folder.filePath(name + QStringLiteral(".pdf"))
                                                    : folder.filePath(name + QStringLiteral("/estado")));
  }
  return bases;
}

std::vector<BatchResult> produceStatements(const BatchJob& job, StatementSession& session,
                                           const StatementRequest& common,
                                           const std::function<bool(int done)>& proceed) {
  const std::vector<QString> bases = outputBases(job);
  std::vector<BatchResult> results;
  results.reserve(job.items.size());
  const std::optional<bulk::FolderLock> lock = lockedFolder(job.folder);
  if (!lock || !lock->held()) {
    const QString why = lock ? QString::fromStdString(lock->failure())
                             : QStringLiteral("No se pudo crear la carpeta %1").arg(job.folder);
    for (const BatchItem& item : job.items) results.push_back({item, Outcome::NotRun, why, {}});
    proceed(static_cast<int>(job.items.size()));
    return results;
  }
  const BatchForm form;
  bool cancelled = false;
  for (std::size_t i = 0; i < job.items.size(); ++i) {
    cancelled = cancelled || !proceed(static_cast<int>(i));
    if (cancelled) {
      results.push_back({job.items[i], Outcome::Cancelled, {}, {}});
      continue;
    }
    results.push_back(runOne(job, job.items[i], bases[i], session, common));
  }
  proceed(static_cast<int>(job.items.size()));
  return results;
}

QString outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Produced: return QStringLiteral("Producido");
    case Outcome::EndedEarly: return QStringLiteral("Terminó antes");
    case Outcome::OutputFailed: return QStringLiteral("Falló la salida");
    case Outcome::DataFailure: return QStringLiteral("Falla de la base de datos");
    case Outcome::NotRun: return QStringLiteral("No se produjo");
    case Outcome::Cancelled: return QStringLiteral("Cancelado");
  }
  return {};
}

}  // namespace app
