// O_GETDEV: the output-device dialog, or its non-interactive form, and the
// switches between the two: one for the whole process, one per thread.
#include <QApplication>

#include <mutex>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/windows/windows.h"

namespace payroll {
namespace {

// A batch choice: unset, or a choice (nullopt being a dialog the user
// abandons).
struct BatchChoice {
  bool set = false;
  std::optional<DeviceChoice> choice;
};

// The process's batch choice, shared by every thread.
struct BatchDevice {
  std::mutex mutex;
  BatchChoice batch;
};

BatchDevice& batchDevice() {
  static BatchDevice batch;
  return batch;
}

void reportDevice(const std::string& text) { rt::reportLine("Dispositivo de salida: " + text); }

// The calling thread's own batch choice, which goes before the process's.
BatchChoice& threadBatchChoice() {
  thread_local BatchChoice batch;
  return batch;
}

// The batch choice in force for the calling thread, or nullopt when the
// dialog is to be shown.
std::optional<std::optional<DeviceChoice>> batchChoiceInForce() {
  if (const BatchChoice& own = threadBatchChoice(); own.set) return own.choice;
  auto& shared = batchDevice();
  const std::lock_guard lock(shared.mutex);
  if (shared.batch.set) return shared.batch.choice;
  return std::nullopt;
}

void applyBatchChoice(const std::optional<DeviceChoice>& choice) {
  if (!choice) return;
  if (const DeviceOutcome stored = applyDeviceChoice(*choice); stored.refused()) reportDevice(stored.message);
}

// The settings the dialog opens with: those of the running call, else
// those of the process.
PrintSettings settingsInForce() {
  if (const PrintSettings* call = callSettings()) return *call;
  const auto lock = lockGlobals();
  return SYF;
}

void runDialog() {
  DeviceDialog dialog(choiceFromSettings(settingsInForce()), QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog takes OK only for a choice the settings hold; one refused
  // all the same is told, never passed over as stored.
  if (const DeviceOutcome stored = applyDeviceChoice(dialog.choice()); stored.refused()) reportDevice(stored.message);
}

// Until a choice is stored, the dialog counts as abandoned.
void markAbandoned() {
  if (PrintSettings* call = callSettings()) call->PROCESO.clear();
  const auto lock = lockGlobals();
  SYF.PROCESO.clear();
}

}  // namespace

void setBatchDevice(std::optional<DeviceChoice> choice) {
  auto& shared = batchDevice();
  const std::lock_guard lock(shared.mutex);
  shared.batch = {true, std::move(choice)};
}

void clearBatchDevice() {
  auto& shared = batchDevice();
  const std::lock_guard lock(shared.mutex);
  shared.batch = {};
}

void setThreadBatchDevice(std::optional<DeviceChoice> choice) {
  threadBatchChoice() = {true, std::move(choice)};
}

void clearThreadBatchDevice() { threadBatchChoice() = {}; }

void O_GETDEV() {
  markAbandoned();
  if (const auto batchChoice = batchChoiceInForce()) {
    applyBatchChoice(*batchChoice);
  } else if (rt::windowsAvailable()) {
    runDialog();
  } else {
    reportDevice("no hay ventana para elegirlo ni dispositivo dado");
  }
}

}  // namespace payroll
