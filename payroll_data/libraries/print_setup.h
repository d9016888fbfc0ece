// The application's print-setup library: the output-device dialog.
#pragma once

#include <optional>
#include <string>

namespace payroll {

// What the dialog asks the user, and what the non-interactive form takes
// from the command line.
struct DeviceChoice {
  std::string destination = "Impresora";  // "Impresora", "Disco" or "MetaFile"
  std::string printer;                    // a CUPS queue; empty: the default
  std::string genericPrinter;             // device used for "Disco"
  int copies = 1;
  std::string outputBase;                 // base path of output files
  std::optional<std::string> font;        // "Family,points[,bold][,italic]"
  bool landscape = false;
};

// Shows the output-device dialog and fills the SYF print settings and the
// run time's printer device. Cancelled, it leaves SYF.PROCESO blank.
// In non-interactive mode (setBatchDevice called) no window opens: the
// settings come from the choice given.
void O_GETDEV();

// Switches O_GETDEV to its non-interactive form for the whole process;
// std::nullopt stands for a dialog the user abandons.
void setBatchDevice(std::optional<DeviceChoice> choice);
void clearBatchDevice();  // back to the interactive dialog

// Fills the SYF settings from a choice (what both forms end with).
void applyDeviceChoice(const DeviceChoice& choice);

}  // namespace payroll
