// O_GETDEV: the output-device dialog, or its non-interactive form, and the
// process-wide switch between the two.
#include <QApplication>

#include <mutex>
#include <stdexcept>

#include "application/print_setup/device_dialog.h"
#include "payroll_data/libraries/print_setup.h"
#include "payroll_data/records/records.h"
#include "runtime/windows/windows.h"

namespace payroll {
namespace {

// The batch choice of the process: unset, or a choice (nullopt being a
// dialog the user abandons).
struct BatchDevice {
  std::mutex mutex;
  bool set = false;
  std::optional<DeviceChoice> choice;
};

BatchDevice& batchDevice() {
  static BatchDevice batch;
  return batch;
}

void reportDevice(const std::string& text) { rt::reportLine("Dispositivo de salida: " + text); }

void applyBatchChoice(const std::optional<DeviceChoice>& choice) {
  if (!choice) return;
  try {
    applyDeviceChoice(*choice);
  } catch (const std::invalid_argument& e) {
    reportDevice(e.what());
  }
}

void runDialog() {
  DeviceDialog dialog(choiceFromSettings(), QApplication::activeWindow());
  if (dialog.exec() == QDialog::Accepted) applyDeviceChoice(dialog.choice());
}

}  // namespace

void setBatchDevice(std::optional<DeviceChoice> choice) {
  auto& batch = batchDevice();
  const std::lock_guard lock(batch.mutex);
  batch.set = true;
  batch.choice = std::move(choice);
}

void clearBatchDevice() {
  auto& batch = batchDevice();
  const std::lock_guard lock(batch.mutex);
  batch.set = false;
  batch.choice.reset();
}

void O_GETDEV() {
  SYF.PROCESO.clear();
  std::optional<std::optional<DeviceChoice>> batchChoice;
  {
    auto& batch = batchDevice();
    const std::lock_guard lock(batch.mutex);
    if (batch.set) batchChoice = batch.choice;
  }
  if (batchChoice) {
    applyBatchChoice(*batchChoice);
  } else if (rt::windowsAvailable()) {
    runDialog();
  } else {
    reportDevice("no hay ventana para elegirlo ni dispositivo dado");
  }
}

}  // namespace payroll
