// Definitions of the record buffers and globals, the lock of the shared
// globals and the thread's call settings (see records.h). Only the
// application's shared library compiles this file.
#include "payroll/records/records.h"

namespace payroll {

thread_local MSPRecord MSP;
thread_local EMPRecord EMP;
thread_local CMPRecord CMP;
thread_local TNMRecord TNM;
thread_local FPFRecord FPF;
thread_local CPTRecord CPT;
thread_local MAMRecord MAM;
thread_local LIBRecord LIB;
thread_local CPRRecord CPR;
thread_local PCDRecord PCD;

thread_local std::uint8_t GlobalRequest = 0;
thread_local std::uint8_t GlobalResponse = 0;
thread_local CallFault GlobalFault = CallFault::None;
thread_local CallFigures GlobalFigures;

Globals GLO;
PrintSettings SYF;

namespace {

std::mutex& globalsMutex() {
  static std::mutex mutex;
  return mutex;
}

thread_local PrintSettings* currentCallSettings = nullptr;

}  // namespace

std::unique_lock<std::mutex> lockGlobals() { return std::unique_lock(globalsMutex()); }

PrintSettings* callSettings() { return currentCallSettings; }

CallSettingsScope::CallSettingsScope(PrintSettings& settings) : previous_(currentCallSettings) {
  currentCallSettings = &settings;
}

CallSettingsScope::~CallSettingsScope() { currentCallSettings = previous_; }

}  // namespace payroll
