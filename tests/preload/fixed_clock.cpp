// Preloaded into the lnstm command by the tests that compare statements
// printed at different moments: the statement prints the date and time of
// its call, here always 14 March 2026, 10:20:30.
#include <ctime>

extern "C" std::tm* localtime_r(const std::time_t*, std::tm* out) {
  const std::time_t fixed = 1773483630;
  return gmtime_r(&fixed, out);
}
