// The output-device dialog "Dispositivo de salida": destination, printer,
// generic printer, copies, output base, font and orientation.
//
// The dialog edits a DeviceChoice; OK is taken only for a choice that the
// print settings can hold, otherwise the reason is shown in the dialog.
#pragma once

#include <QDialog>
#include <QFont>

#include <memory>
#include <optional>
#include <string>

#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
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
  bool replacementAgreed(const DeviceChoice& c);
  void chooseFont();
  void chooseOutputBase();
  void followDestination(const QString& destination);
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
  std::string loanName_;        // the loan's file name (bufferedLoanFileName); empty: none
  QString confirmedByChooser_;  // the existing file the chooser asked about and took
};

// The output path the dialog and its file chooser suggest for a
// destination, from the path of the last choice (`current`, empty: none)
// and the loan's file name (loanFileName; empty: no loan): a path the
// program suggested (the folder's estado.pdf or estado, or another loan's
// own name) becomes this loan's own name in the same folder (see
// loanOutputBase); a path the clerk typed is kept as it is.
std::string suggestedOutputBase(const std::string& destination, const std::string& current,
                                const std::string& loanName);

// The choice the dialog opens with: the settings of the last choice.
DeviceChoice choiceFromSettings(const PrintSettings& settings);

// The file chooser of the output path, for a destination and the path it
// holds now (empty: the default): it opens in that path's folder (or the
// nearest one that exists) with its name filled in, and offers PDF files
// for "Disco", whose file gets ".pdf" when typed without it.
std::unique_ptr<QFileDialog> outputFileDialog(const std::string& destination, const std::string& current,
                                              QWidget* parent = nullptr);

}  // namespace payroll
