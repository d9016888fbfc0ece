// The output-device dialog's widgets and how they read into a choice.
#include "payroll/print_setup/device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "payroll/records/records.h"
#include "runtime/printer/printer.h"
#include "runtime/text/codepage.h"
#include "runtime/windows/dialog_parts.h"

namespace payroll {
namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

FontChoice fontChoiceOf(const QFont& font) {
  FontChoice f;
  f.family = font.family().toStdString();
  f.points = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
  if (f.points < 1) f.points = 10;
  f.bold = font.bold();
  f.italic = font.italic();
  return f;
}

QString fontLabelText(const std::optional<FontChoice>& font) {
  if (!font) return QStringLiteral("La del reporte");
  QString text = qs(font->family) + QStringLiteral(", %1 pt").arg(font->points);
  if (font->bold) text += QStringLiteral(", negrita");
  if (font->italic) text += QStringLiteral(", cursiva");
  return text;
}

// The nearest folder of a path that exists: the file chooser opens there.
QString existingFolderOf(const QString& path) {
  QString folder = QFileInfo(path).absolutePath();
  while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot()) folder = QFileInfo(folder).absolutePath();
  return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

// The printers of the system, the default one selected; a single entry
// for the system default when there are none.
void fillPrinters(QComboBox* box, const std::string& wanted, const QStringList& names,
                  const QString& defaultName) {
  if (names.isEmpty()) box->addItem(QStringLiteral("Predeterminada del sistema"), QString());
  for (const QString& name : names) box->addItem(name, name);
  int index = box->findData(qs(wanted));
  if (index < 0) index = box->findData(defaultName);
  box->setCurrentIndex(std::max(index, 0));
}

// A name of the program's making, the loan's own or the folder's common
// one ("<employee>_<loan>" and "estado"), as opposed to one the clerk
// typed: only letters, digits, '-' and '_'.
bool madeName(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name)
    if (!c.isLetterOrNumber() && c != u'-' && c != u'_') return false;
  return name == QStringLiteral("estado") || name.contains(u'_');
}

// The folder in which the program made a suggested output base
// (defaultOutputBase): "<F>/estado.pdf", "<F>/<name>.pdf", "<F>/estado"
// and "<F>/<name>/estado" give F; a path the clerk typed gives nothing.
std::optional<QString> suggestionFolderOf(const QString& base) {
  const QFileInfo info(base);
  QString name = info.fileName();
  const bool pdf = name.endsWith(QStringLiteral(".pdf"));
  if (pdf) name.chop(4);
  if (!madeName(name)) return std::nullopt;
  if (pdf || name != QStringLiteral("estado")) return info.path();
  const QFileInfo folder(info.path());
  return folder.fileName() != QStringLiteral("estado") && madeName(folder.fileName()) ? folder.path() : info.path();
}

}  // namespace

std::string suggestedOutputBase(const std::string& destination, const std::string& current,
                                const std::string& loanName) {
  if (loanName.empty()) return current.empty() ? defaultOutputBase(destination) : current;
  std::string folder;  // empty: ~/lnstm
  if (!current.empty()) {
    const auto made = suggestionFolderOf(qs(current));
    if (!made) return current;
    folder = made->toStdString();
  }
  return loanOutputBase(destination, folder, loanName).base;
}

std::unique_ptr<QFileDialog> outputFileDialog(const std::string& destination, const std::string& current,
                                              QWidget* parent) {
  const bool disk = destinationOf(destination) == Destination::Disk;
  const QString path = qs(suggestedOutputBase(destination, current, bufferedLoanFileName()));
  auto chooser = std::make_unique<QFileDialog>(parent, disk ? QStringLiteral("Archivo PDF de salida")
                                                            : QStringLiteral("Archivos de salida"));
  chooser->setObjectName(QStringLiteral("outputChooser"));
  // Qt's own chooser, for the same reason as the font dialog's.
  chooser->setOption(QFileDialog::DontUseNativeDialog);
  chooser->setAcceptMode(QFileDialog::AcceptSave);
  chooser->setFileMode(QFileDialog::AnyFile);
  // The pages and the index are new files beside the base: no file of
  // that name is replaced, so none is asked about.
  if (!disk) chooser->setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters;
  if (disk) filters << QStringLiteral("Archivos PDF (*.pdf)");
  filters << QStringLiteral("Todos los archivos (*)");
  chooser->setNameFilters(filters);
  if (disk) chooser->setDefaultSuffix(QStringLiteral("pdf"));
  chooser->setDirectory(existingFolderOf(path));
  chooser->selectFile(QFileInfo(path).fileName());
  return chooser;
}

DeviceChoice choiceFromSettings(const PrintSettings& settings) {
  DeviceChoice c;
  // Read as the statement reads it, shown by its name; a text that names
  // no destination means the printer there too.
  c.destination = destinationName(destinationOf(settings.DESTINO.view()));
  c.printer = rt::toUtf8(settings.SAVPRINTER.trimmed());
  c.genericPrinter = rt::toUtf8(settings.GENPRINT.trimmed());
  c.copies = std::clamp<int>(settings.NCOPIAS, 1, 99);
  c.outputBase = rt::toUtf8(settings.TMPFILE.trimmed());
  if (settings.SLCFONT != 0 && !settings.TYPEFACE.blank() && settings.FONTSIZE > 0) {
    FontChoice f;
    f.family = rt::toUtf8(settings.TYPEFACE.trimmed());
    f.points = settings.FONTSIZE;
    f.bold = (settings.FONTSTYLE & PrintSettings::kFontWeightBits) >= 600;
    f.italic = (settings.FONTSTYLE & PrintSettings::kFontItalic) != 0;
    c.font = fontText(f);
  }
  c.landscape = settings.LANDSCAPE != 0;
  return c;
}

DeviceDialog::DeviceDialog(const DeviceChoice& initial, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Dispositivo de salida"));
  setModal(true);

  destination_ = new QComboBox(this);
  destination_->setObjectName(QStringLiteral("destination"));
  for (const Destination d : kDestinations) destination_->addItem(qs(std::string(destinationName(d))));
  destination_->setCurrentText(qs(std::string(destinationName(destinationOf(initial.destination)))));

  QStringList printers;
  QString defaultPrinter;
  {
    const auto printSystem = rt::lockPrintSystem();  // a call on another thread may be printing
    printers = QPrinterInfo::availablePrinterNames();
    defaultPrinter = QPrinterInfo::defaultPrinterName();
  }

  printer_ = new QComboBox(this);
  printer_->setObjectName(QStringLiteral("printer"));
  fillPrinters(printer_, initial.printer, printers, defaultPrinter);

  genericPrinter_ = new QComboBox(this);
  genericPrinter_->setObjectName(QStringLiteral("genericPrinter"));
  genericPrinter_->setEditable(true);
  genericPrinter_->addItems(printers);
  genericPrinter_->setCurrentText(qs(initial.genericPrinter));
  // The "Disco" PDF is written by the program itself, whatever printer is
  // named here: the name is only kept with the settings, as the clerk's
  // other applications read it. Said where the field is, since it changes
  // nothing that shows.
  genericPrinter_->setToolTip(
      QStringLiteral("Con «Disco» el archivo PDF lo escribe lnstm: la impresora genérica solo se "
                     "guarda con la configuración de impresión y no cambia el archivo."));
  genericPrinter_->setWhatsThis(genericPrinter_->toolTip());

  copies_ = new QSpinBox(this);
  copies_->setObjectName(QStringLiteral("copies"));
  copies_->setRange(1, 99);
  copies_->setValue(initial.copies);

  // The path the files will really have, never a grey placeholder that
  // looks filled in but is not what the field holds.
  loanName_ = bufferedLoanFileName();
  outputBase_ = new QLineEdit(qs(suggestedOutputBase(initial.destination, initial.outputBase, loanName_)), this);
  outputBase_->setObjectName(QStringLiteral("outputBase"));
  auto* browse = new QToolButton(this);
  browse->setObjectName(QStringLiteral("browse"));
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(QStringLiteral("Elegir el archivo de salida"));
  browse->setAccessibleName(browse->toolTip());
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(outputBase_, 1);
  baseRow->addWidget(browse);

  fontLabel_ = new QLabel(this);
  fontLabel_->setObjectName(QStringLiteral("fontLabel"));
  auto* fontButton = new QPushButton(QStringLiteral("&Elegir fuente..."), this);
  fontButton->setObjectName(QStringLiteral("fontButton"));
  auto* fontReset = new QPushButton(QStringLiteral("La del &reporte"), this);
  fontReset->setObjectName(QStringLiteral("fontReset"));
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(fontLabel_, 1);
  fontRow->addWidget(fontButton);
  fontRow->addWidget(fontReset);
  if (initial.font) font_ = parseFont(*initial.font);
  fontLabel_->setText(fontLabelText(font_));

  landscape_ = new QCheckBox(QStringLiteral("&Horizontal"), this);
  landscape_->setObjectName(QStringLiteral("landscape"));
  landscape_->setChecked(initial.landscape);

  error_ = rt::makeFormErrorLine(this);

  auto* buttons = rt::makeAcceptCancelButtons(this);

  auto* form = new QFormLayout;
  // Every field has its Alt key (the label's underlined letter); a row
  // of several widgets names the one that takes the keys.
  const auto row = [&](const QString& label, QWidget* buddy, QLayout* layout) {
    auto* text = new QLabel(label, this);
    text->setBuddy(buddy);
    form->addRow(text, layout);
  };
  form->addRow(QStringLiteral("&Destino:"), destination_);
  form->addRow(QStringLiteral("&Impresora:"), printer_);
  form->addRow(QStringLiteral("Impresora &genérica:"), genericPrinter_);
  form->addRow(QStringLiteral("&Copias:"), copies_);
  row(QStringLiteral("&Archivo de salida:"), outputBase_, baseRow);
  row(QStringLiteral("&Fuente:"), fontButton, fontRow);
  form->addRow(QString(), landscape_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);

  connect(browse, &QToolButton::clicked, this, &DeviceDialog::chooseOutputBase);
  connect(fontButton, &QPushButton::clicked, this, &DeviceDialog::chooseFont);
  connect(fontReset, &QPushButton::clicked, this, [this] { setChosenFont(std::nullopt); });
  connect(destination_, &QComboBox::currentTextChanged, this, &DeviceDialog::followDestination);
  updateEnabled();
}

DeviceChoice DeviceDialog::choice() const {
  DeviceChoice c;
  c.destination = destination_->currentText().toStdString();
  c.printer = printer_->currentData().toString().toStdString();
  c.genericPrinter = genericPrinter_->currentText().trimmed().toStdString();
  c.copies = copies_->value();
  c.outputBase = outputBase_->text().trimmed().toStdString();
  if (font_) c.font = fontText(*font_);
  c.landscape = landscape_->isChecked();
  return c;
}

void DeviceDialog::setChosenFont(const std::optional<QFont>& font) {
  font_.reset();
  if (font) font_ = fontChoiceOf(*font);
  fontLabel_->setText(fontLabelText(font_));
}

void DeviceDialog::accept() {
  const DeviceChoice c = choice();
  if (const DeviceOutcome checked = checkDeviceChoice(c); checked.refused()) {
    rt::showFormError(error_, qs(checked.message));
    return;
  }
  if (!replacementAgreed(c)) return;
  QDialog::accept();
}

// "Disco" replaces the file at its path: an earlier statement, another
// loan's perhaps. The clerk says so first, unless the file chooser has
// just asked about that very file.
bool DeviceDialog::replacementAgreed(const DeviceChoice& c) {
  if (destinationOf(c.destination) != Destination::Disk || c.outputBase.empty()) return true;
  const QString path = qs(c.outputBase);
  const QFileInfo existing(path);
  if (!existing.exists() && !existing.isSymLink()) return true;
  if (existing.isDir()) return true;  // refused by the output, with its reason
  if (QFileInfo(confirmedByChooser_).absoluteFilePath() == existing.absoluteFilePath()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Reemplazar el archivo"),
                  QStringLiteral("Ya existe el archivo %1.\n¿Desea reemplazarlo por este estado?").arg(path),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("replaceQuestion"));
  box.setTextFormat(Qt::PlainText);  // a path is shown as it is, never as markup
  QPushButton* replace = box.addButton(QStringLiteral("&Reemplazar"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QStringLiteral("&No"), QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == replace;
}

void DeviceDialog::chooseFont() {
  QFont start;
  if (font_) {
    start = QFont(qs(font_->family), font_->points, font_->bold ? QFont::Bold : QFont::Normal,
                  font_->italic);
  }
  bool ok = false;
  // Qt's own dialog: it speaks the application's language, where a
  // desktop's native one follows the desktop's.
  const QFont font = QFontDialog::getFont(&ok, start, this, QStringLiteral("Fuente del reporte"),
                                          QFontDialog::DontUseNativeDialog);
  if (ok) setChosenFont(font);
}

void DeviceDialog::chooseOutputBase() {
  const std::unique_ptr<QFileDialog> chooser =
      outputFileDialog(destination_->currentText().toStdString(), outputBase_->text().toStdString(), this);
  if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return;
  outputBase_->setText(chooser->selectedFiles().constFirst());
  // The chooser asked before it took an existing PDF file.
  if (!chooser->testOption(QFileDialog::DontConfirmOverwrite)) confirmedByChooser_ = outputBase_->text();
}

// "Disco" writes one PDF file, so its path ends in ".pdf"; "MetaFile"
// takes a base to which the page numbers are added, without it. A path
// switches form with the destination; printing keeps what it holds.
void DeviceDialog::followDestination(const QString& destination) {
  QString path = outputBase_->text();
  // The loan's own name for one destination becomes its name for the
  // other: "<F>/<name>.pdf" and "<F>/<name>/estado".
  if (const auto folder = suggestionFolderOf(path); folder && !loanName_.empty()) {
    const std::string f = folder->toStdString();
    for (const Destination other : {Destination::Disk, Destination::MetaFile}) {
      if (path.toStdString() != loanOutputBase(destinationName(other), f, loanName_).base) continue;
      outputBase_->setText(qs(loanOutputBase(destination.toStdString(), f, loanName_).base));
      updateEnabled();
      return;
    }
  }
  const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  const Destination chosen = destinationOf(destination.toStdString());
  if (chosen == Destination::Disk && !pdf && !path.isEmpty()) path += QStringLiteral(".pdf");
  if (chosen == Destination::MetaFile && pdf) path.chop(4);
  outputBase_->setText(path);
  updateEnabled();
}

void DeviceDialog::updateEnabled() {
  const Destination d = destinationOf(destination_->currentText().toStdString());
  genericPrinter_->setEnabled(d == Destination::Disk);
  outputBase_->setEnabled(d != Destination::Printer);
}

}  // namespace payroll
