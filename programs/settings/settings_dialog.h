// The desk's "Preferencias" dialog: company and user names, the
// page-header record, the default output folder and the default printer,
// saved in the user's settings when accepted.
#pragma once

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

#include "programs/settings/user_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace app {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // The page-header records (code, description) of the open database, to
  // choose from; none when no database is open, and the code is typed.
  SettingsDialog(const UserSettings& current, const std::vector<std::pair<QString, QString>>& pageHeaders,
                 QWidget* parent = nullptr);

  // What the dialog shows, the recent databases as they were given.
  UserSettings settings() const;

  // Saves the settings (the recent databases as they are saved now, which
  // the desk may have changed meanwhile); a settings file that cannot be
  // written is told in the dialog, which stays open.
  void accept() override;

 private:
  void chooseFolder();

  UserSettings initial_;
  QLineEdit* company_ = nullptr;
  QLineEdit* user_ = nullptr;
  QComboBox* pageHeader_ = nullptr;
  QLineEdit* outputFolder_ = nullptr;
  QComboBox* printer_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace app
