// Naming the files of a run of statements (see batch_names.h).
#include "programs/bulk/batch_names.h"

#include <QDir>
#include <QSet>

#include "payroll/print_setup/print_setup.h"

namespace app::bulk {

// One naming for a loan's files, whether made in bulk or for one loan.
QString safeFileName(const QString& code) {
  return QString::fromStdString(payroll::safeFileName(code.toStdString()));
}

std::vector<QString> outputNames(BatchFormat format, const std::vector<payroll::data::LoanKey>& loans) {
  QSet<QString> taken;
  std::vector<QString> names;
  names.reserve(loans.size());
  for (const payroll::data::LoanKey& loan : loans) {
    const QString stem =
        safeFileName(QString::fromStdString(loan.employee)) + u'_' + safeFileName(QString::fromStdString(loan.loan));
    QString name = stem;
    for (int n = 2; taken.contains(name.toCaseFolded()); ++n) name = stem + QStringLiteral("_%1").arg(n);
    taken.insert(name.toCaseFolded());
    names.push_back(format == BatchFormat::Pdf ? name + QStringLiteral(".pdf") : name + QStringLiteral("/estado"));
  }
  return names;
}

std::vector<QString> outputBases(const QString& folder, BatchFormat format,
                                 const std::vector<payroll::data::LoanKey>& loans) {
  const QDir dir(folder);
  std::vector<QString> bases = outputNames(format, loans);
  for (QString& base : bases) base = dir.filePath(base);
  return bases;
}

}  // namespace app::bulk
