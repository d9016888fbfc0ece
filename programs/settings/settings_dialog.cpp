// The settings dialog's widgets (see settings_dialog.h).
#include "programs/settings/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "programs/settings/file_dialogs.h"
#include "payroll/records/records.h"
#include "runtime/printer/printer.h"
#include "runtime/windows/dialog_parts.h"

namespace app {
namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

constexpr const char* kFirstRecord = "El primero de la base de datos";

// Each record's item shows the code with its description but carries the bare code as its data:
// code 01 with description Central shows "01 — Central" and yields 01. The first item carries an
// empty code, which stands for the first record.
void fillPageHeaders(QComboBox* box, const std::vector<std::pair<QString, QString>>& records,
                     const QString& current) {
  box->addItem(QString::fromUtf8(kFirstRecord), QString());
  for (const auto& [code, description] : records)
    box->addItem(description.isEmpty() ? code : code + QStringLiteral(" — ") + description, code);
  // Without the records to choose from, a code is typed.
  box->setEditable(records.empty());
  int index = box->findData(current);
  // A remembered code that is not among the records gets an item of its own, so that accepting the
  // dialog does not silently replace it with the first record.
  if (index < 0 && !current.isEmpty()) {
    box->addItem(current, current);
    index = box->count() - 1;
  }
  box->setCurrentIndex(std::max(index, 0));
}

// Typing into an editable box does not move its current index, so the item's data counts only
// while the text still matches that item. An untouched first item thus gives an empty code instead
// of its label, and a typed " 07 " gives 07.
QString chosenPageHeader(const QComboBox* box) {
  const int index = box->currentIndex();
  if (!box->isEditable() || (index >= 0 && box->itemText(index) == box->currentText()))
    return box->currentData().toString();
  return box->currentText().trimmed();
}

void fillPrinters(QComboBox* box, const QString& current) {
  box->addItem(QStringLiteral("Predeterminada del sistema"), QString());
  QStringList printers;
  {
    // The inner block holds the lock just for the query; the box is filled after its release.
    const auto printSystem = rt::lockPrintSystem();  // a call on another thread may be printing
    printers = QPrinterInfo::availablePrinterNames();
  }
  for (const QString& name : printers) box->addItem(name, name);
  int index = box->findData(current);
  if (index < 0 && !current.isEmpty()) {
    // The suffix goes only into the label. The data stays the plain printer name, which is what
    // settings() reads back.
    box->addItem(current + QStringLiteral(" (no disponible)"), current);
    index = box->count() - 1;
  }
  box->setCurrentIndex(std::max(index, 0));
}

}  // namespace

// Copies the given settings into the widgets and keeps the whole set in initial_, from which
// settings() takes what no widget shows.
SettingsDialog::SettingsDialog(const UserSettings& current,
                               const std::vector<std::pair<QString, QString>>& pageHeaders, QWidget* parent)
    : QDialog(parent), initial_(current) {
  setWindowTitle(QStringLiteral("Preferencias — lnstm"));

  company_ = new QLineEdit(qs(current.company), this);
  company_->setObjectName(QStringLiteral("company"));
  // The limit is taken from the payroll global's own capacity, so it follows if that field is
  // resized. Qt also cuts an initial text that is longer.
  company_->setMaxLength(static_cast<int>(decltype(payroll::Globals::EMPRESA)::capacity));
  company_->setMinimumWidth(320);

  user_ = new QLineEdit(qs(current.user), this);
  user_->setObjectName(QStringLiteral("user"));
  user_->setMaxLength(static_cast<int>(decltype(payroll::Globals::USUARIO)::capacity));
  // A placeholder is not part of the field's text, so settings() still returns an empty user while
  // the login name is displayed.
  user_->setPlaceholderText(qs(loginName()));

  pageHeader_ = new QComboBox(this);
  pageHeader_->setObjectName(QStringLiteral("pageHeader"));
  fillPageHeaders(pageHeader_, pageHeaders, qs(current.pageHeader));

  outputFolder_ = new QLineEdit(qs(current.outputFolder), this);
  outputFolder_->setObjectName(QStringLiteral("outputFolder"));
  outputFolder_->setPlaceholderText(QDir::home().filePath(QStringLiteral("lnstm")));
  auto* browse = new QPushButton(QStringLiteral("&Elegir…"), this);
  browse->setObjectName(QStringLiteral("chooseFolder"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(outputFolder_, 1);
  folderRow->addWidget(browse);

  printer_ = new QComboBox(this);
  printer_->setObjectName(QStringLiteral("printer"));
  fillPrinters(printer_, qs(current.printer));

  error_ = rt::makeFormErrorLine(this);

  auto* buttons = rt::makeAcceptCancelButtons(this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("E&mpresa:"), company_);
  form->addRow(QStringLiteral("&Usuario:"), user_);
  form->addRow(QStringLiteral("Encabezado de &página:"), pageHeader_);
  auto* folderLabel = new QLabel(QStringLiteral("Carpeta de &salida:"), this);
  folderLabel->setBuddy(outputFolder_);  // a row of two widgets gets no buddy of its own
  form->addRow(folderLabel, folderRow);
  form->addRow(QStringLiteral("&Impresora predeterminada:"), printer_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &SettingsDialog::chooseFolder);
}

UserSettings SettingsDialog::settings() const {
  // Starting from the initial copy carries the recent databases over. The text fields are trimmed,
  // so one holding only spaces counts as empty, which selects the default.
  UserSettings u = initial_;
  u.company = company_->text().trimmed().toStdString();
  u.user = user_->text().trimmed().toStdString();
  u.pageHeader = chosenPageHeader(pageHeader_).toStdString();
  u.outputFolder = outputFolder_->text().trimmed().toStdString();
  u.printer = printer_->currentData().toString().toStdString();
  return u;
}

void SettingsDialog::accept() {
  UserSettings u = settings();
  u.recentDatabases = loadUserSettings().recentDatabases;
  // Saving comes before QDialog::accept(), which closes the dialog, so after a failure the values
  // entered are still there for another try.
  if (!saveUserSettings(u)) {
    rt::showFormError(error_, QStringLiteral("No se pudieron guardar las preferencias en %1").arg(qs(userSettingsFile())));
    return;
  }
  QDialog::accept();
}

void SettingsDialog::chooseFolder() {
  const QString start = outputFolder_->text().trimmed().isEmpty() ? QDir::homePath() : outputFolder_->text().trimmed();
  // The qualifier is needed: inside the class, the member of the same name hides the free
  // function.
  const QString folder = app::chooseFolder(this, QStringLiteral("Carpeta de salida"), start);
  if (!folder.isEmpty()) outputFolder_->setText(QDir::toNativeSeparators(folder));
}

}  // namespace app
