// How the tests' failure messages show loans and manifest rows.
#pragma once

#include <ostream>

#include "programs/bulk/manifest.h"

namespace payroll::data {
inline void PrintTo(const LoanKey& k, std::ostream* out) { *out << k.employee << " " << k.loan; }
}  // namespace payroll::data

namespace app::bulk {
inline void PrintTo(const ManifestRow& r, std::ostream* out) {
  *out << manifestText({r}).substr(manifestText({}).size());
}
inline void PrintTo(ManifestOutcome o, std::ostream* out) { *out << outcomeName(o); }
}  // namespace app::bulk
