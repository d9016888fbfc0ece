// The calling thread's printer settings of the report engine; the lock of
// the print system.
#include "runtime/printer/printer.h"

namespace rt {

PrinterSettings& printer() {
  thread_local PrinterSettings settings;
  return settings;
}

std::unique_lock<std::mutex> lockPrintSystem() {
  static std::mutex printSystem;
  return std::unique_lock(printSystem);
}

}  // namespace rt
