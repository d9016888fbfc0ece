// Finding employees as the user types: by code or by name, without regard
// to case or accents ("munoz" finds "Muñoz"), every word typed found
// somewhere in the employee's code, surnames or names.
//
// The employees are few enough (a payroll has thousands) to be searched in
// memory, where the folding is the same on every engine; nothing typed ever
// reaches SQL.
#pragma once

#include <QString>

#include <vector>

#include "programs/desk/desk_reader.h"

namespace app {

// Lower case, without diacritical marks (canonical decomposition, marks
// dropped), blanks simplified: the form texts are compared in.
QString foldForSearch(const QString& text);

class EmployeeIndex {
 public:
  // Takes the employees, ordered by surnames, names and code as a person
  // reads them (accents folded).
  void setEmployees(std::vector<EmployeeRow> employees);

  // Positions of the employees matching the text, in order; every
  // employee for a blank text.
  std::vector<int> find(const QString& typed) const;

  const EmployeeRow& at(int position) const { return rows_[static_cast<std::size_t>(position)]; }
  int size() const { return static_cast<int>(rows_.size()); }

 private:
  std::vector<EmployeeRow> rows_;
  std::vector<QString> folded_;  // code, surnames and names, folded
};

}  // namespace app
