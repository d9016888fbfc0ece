// The output-device dialog "Dispositivo de salida": destination, printer,
// generic printer, copies, output base, font and orientation.
//
// The dialog edits a DeviceChoice; OK is taken only for a choice that the
// print settings can hold, otherwise the reason is shown in the dialog.
#pragma once

#include <QDialog>
#include <QFont>

#include <optional>

#include "payroll_data/libraries/print_setup.h"
#include "payroll_data/records/records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace payroll {

class DeviceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DeviceDialog(const DeviceChoice& initial, QWidget* parent = nullptr);

  DeviceChoice choice() const;
  // The replacement font; nullopt keeps the report's own.
  void setChosenFont(const std::optional<QFont>& font);

  void accept() override;

 private:
  void chooseFont();
  void chooseOutputBase();
  void updateEnabled();

  QComboBox* destination_ = nullptr;
  QComboBox* printer_ = nullptr;
  QComboBox* genericPrinter_ = nullptr;
  QSpinBox* copies_ = nullptr;
  QLineEdit* outputBase_ = nullptr;
  QLabel* fontLabel_ = nullptr;
  QCheckBox* landscape_ = nullptr;
  QLabel* error_ = nullptr;
  std::optional<FontChoice> font_;
};

// The choice the dialog opens with: the settings of the last choice.
DeviceChoice choiceFromSettings(const PrintSettings& settings);

}  // namespace payroll
