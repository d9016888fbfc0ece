// The calling thread's printer settings of the report engine.
#include "runtime/printer/printer.h"

namespace rt {

PrinterSettings& printer() {
  thread_local PrinterSettings settings;
  return settings;
}

}  // namespace rt
