// The in-memory employee search (see employee_search.h).
#include "programs/desk/employee_search.h"

#include <QStringList>

#include <algorithm>
#include <numeric>

namespace app {

// Reduces texts to one comparable form and keeps a list of employees sorted and searchable by it.
// setEmployees folds each employee once and fills rows_ and folded_ in the same order, so a
// position means the same employee in both. find folds the typed text by the same function and
// scans folded_; the positions it returns are for at() and hold until the next setEmployees.
QString foldForSearch(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    const QChar::Category category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    folded += c;
  }
  return folded.toCaseFolded().simplified();
}

void EmployeeIndex::setEmployees(std::vector<EmployeeRow> employees) {
  struct Keyed {
    QString order;
    QString folded;
    EmployeeRow row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(employees.size());
  for (EmployeeRow& e : employees) {
    // The separator sorts below the blank and the letters, so a surname goes before a longer one
    // that starts with it: "diaz" before "diaz lopez", whatever the names are.
    QString order = foldForSearch(e.surnames) + QChar(1) + foldForSearch(e.names) + QChar(1) + e.code;
    QString folded = foldForSearch(e.code + u' ' + e.surnames + u' ' + e.names);
    // The employee is moved only here, once both keys have been built from its fields.
    keyed.push_back({std::move(order), std::move(folded), std::move(e)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.order < b.order; });
  rows_.clear();
  folded_.clear();
  rows_.reserve(keyed.size());
  folded_.reserve(keyed.size());
  for (Keyed& k : keyed) {
    rows_.push_back(std::move(k.row));
    folded_.push_back(std::move(k.folded));
  }
}

std::vector<int> EmployeeIndex::find(const QString& typed) const {
  const QStringList words = foldForSearch(typed).split(u' ', Qt::SkipEmptyParts);
  std::vector<int> found;
  for (int i = 0; i < size(); ++i) {
    const QString& haystack = folded_[static_cast<std::size_t>(i)];
    // A blank text leaves no words, and all_of over nothing is true, so every position is found.
    if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }))
      found.push_back(i);
  }
  return found;
}

}  // namespace app
