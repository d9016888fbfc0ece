// The dialogs of producing statements into a folder (see desk_dialogs.h).
#include "programs/desk/desk_dialogs.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "programs/desk/desk_models.h"
#include "programs/desk/screen_fit.h"
#include "programs/settings/file_dialogs.h"
#include "runtime/windows/dialog_parts.h"

namespace app {

// Asks where and in which form statements are to be produced, and afterwards shows what came of
// each loan. ProduceDialog keeps the clerk's choices in its widgets; folder() and format() read
// them from there, so they give the current state and not a saved copy. Its accept() lets the
// dialog close as accepted only once the folder exists or has been made. ResultsDialog does its
// work in the constructor: it copies the finished results into a table, counts those produced and
// keeps no reference to the caller's list.
ProduceDialog::ProduceDialog(int statements, const QString& folder, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Producir estados — lnstm"));

  auto* what = new QLabel(statements == 1 ? QStringLiteral("Se producirá el estado de 1 préstamo.")
                                          : QStringLiteral("Se producirán los estados de %1 préstamos.").arg(statements),
                          this);
  what->setTextFormat(Qt::PlainText);

  // Shown with the platform's separators; folder() turns them back before the path is used.
  folder_ = new QLineEdit(QDir::toNativeSeparators(folder), this);
  folder_->setObjectName(QStringLiteral("folder"));
  folder_->setMinimumWidth(360);
  auto* browse = new QPushButton(QStringLiteral("&Elegir…"), this);
  browse->setObjectName(QStringLiteral("chooseFolder"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse);

  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("format"));
  // The enum value travels as the item's data, so format() depends neither on the order of the
  // items nor on their wording. The first item added becomes the current one, which makes PDF the
  // default.
  format_->addItem(QStringLiteral("PDF, un archivo por préstamo (Disco)"), static_cast<int>(BatchFormat::Pdf));
  format_->addItem(QStringLiteral("Imágenes de página con su índice (MetaFile)"),
                   static_cast<int>(BatchFormat::PageImages));

  error_ = rt::makeFormErrorLine(this);

  auto* buttons = rt::makeAcceptCancelButtons(this, QStringLiteral("&Producir"));

  auto* form = new QFormLayout;
  auto* folderLabel = new QLabel(QStringLiteral("&Carpeta:"), this);
  folderLabel->setBuddy(folder_);  // a row of two widgets gets no buddy of its own
  form->addRow(folderLabel, folderRow);
  form->addRow(QStringLiteral("&Formato:"), format_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(what);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);

  connect(browse, &QPushButton::clicked, this, &ProduceDialog::chooseFolder);
}

// Takes off outer blanks, a closing slash and "..": " /datos/viejo/../estados/ " gives
// "/datos/estados". An empty line gives an empty path, which accept() refuses. A relative path
// stays relative.
QString ProduceDialog::folder() const { return QDir::cleanPath(QDir::fromNativeSeparators(folder_->text().trimmed())); }

BatchFormat ProduceDialog::format() const { return static_cast<BatchFormat>(format_->currentData().toInt()); }

// Returning without QDialog::accept() leaves the dialog open with the typed text in place, so the
// clerk can correct it and try again.
void ProduceDialog::accept() {
  const QString path = folder_->text().trimmed();
  if (path.isEmpty()) {
    rt::showFormError(error_, QStringLiteral("Indique la carpeta donde quedarán los estados."));
    return;
  }
  // mkpath makes missing parents as well and succeeds when the folder is already there. The folder
  // is therefore made on accepting, before a statement is produced.
  if (!QDir().mkpath(folder())) {
    rt::showFormError(error_, QStringLiteral("No se pudo crear la carpeta %1.").arg(path));
    return;
  }
  QDialog::accept();
}

void ProduceDialog::chooseFolder() {
  // folder() is empty when the line is, so the home folder serves as the starting point.
  const QString start = folder_->text().trimmed().isEmpty() ? QDir::homePath() : folder();
  // The app:: is needed: inside the class the bare name finds this method, which takes no
  // arguments.
  const QString chosen = app::chooseFolder(this, QStringLiteral("Carpeta de los estados"), start);
  // An empty answer leaves the line as it was.
  if (!chosen.isEmpty()) folder_->setText(QDir::toNativeSeparators(chosen));
}

ResultsDialog::ResultsDialog(const std::vector<BatchResult>& results, const QString& folder, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Resultado — lnstm"));
  setObjectName(QStringLiteral("results"));

  auto* table = new QTableWidget(static_cast<int>(results.size()), ColumnCount, this);
  table->setObjectName(QStringLiteral("resultTable"));
  table->setHorizontalHeaderLabels({QStringLiteral("Empleado"), QStringLiteral("Préstamo"),
                                    QStringLiteral("Resultado"), QStringLiteral("Mensaje"),
                                    QStringLiteral("Archivo")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  for (int row = 0; row < static_cast<int>(results.size()); ++row) {
    const BatchResult& r = results[static_cast<std::size_t>(row)];
    // Works on a copy, since replace() changes the string in place. failOutput joins reasons with
    // a line break, which a one-line row shows as "uno · dos"; the tool tip keeps the breaks.
    const QString message = QString(r.message).replace(u'\n', QStringLiteral(" · "));
    // A produced statement can still carry a message, and the row says so; the other outcomes keep
    // their plain name.
    const QString outcome = r.outcome == CallOutcome::Produced && !r.message.isEmpty()
                                ? QStringLiteral("Producido, con avisos")
                                : outcomeText(r.outcome);
    // The order must follow the Column enum and the header labels above, as the cells are placed
    // by index.
    const QString cells[ColumnCount] = {visibleText(r.item.employee), visibleText(r.item.loan), outcome,
                                        visibleText(message), visibleText(QDir::toNativeSeparators(r.file))};
    for (int column = 0; column < ColumnCount; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // A tool tip that looks like markup is drawn as markup: the message
      // goes in escaped, inside markup of the desk's own.
      if (column == MessageColumn)
        item->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                             .arg(visibleText(r.message).toHtmlEscaped()));
      table->setItem(row, column, item);
    }
  }
  // Measured from the contents, so it comes after the rows are filled.
  table->resizeColumnsToContents();
  table->horizontalHeader()->setStretchLastSection(true);

  int produced = 0;
  // Statements produced with warnings count too: Produced, Produced with a message and Cancelled
  // give "2 de 3".
  for (const BatchResult& r : results) produced += r.outcome == CallOutcome::Produced ? 1 : 0;
  // The folder goes in last: a "%1" in its name would otherwise be taken as a place for the next
  // arg().
  auto* summary = new QLabel(QStringLiteral("%1 de %2 estados producidos en %3")
                                 .arg(produced)
                                 .arg(results.size())
                                 .arg(QDir::toNativeSeparators(folder)),
                             this);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setTextFormat(Qt::PlainText);  // the folder's name, as typed

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Cerrar"));
  // With ActionRole the button leaves the dialog open, while Close has the reject role and ends
  // it.
  QPushButton* openFolder = buttons->addButton(QStringLiteral("&Abrir la carpeta"), QDialogButtonBox::ActionRole);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addWidget(table, 1);
  layout->addWidget(buttons);
  resizeWithinScreen(*this, {820, 360});

  connect(buttons, &QDialogButtonBox::rejected, this, &ResultsDialog::reject);
  // The folder is captured by value, because the constructor's reference may be gone when the
  // button is clicked.
  connect(openFolder, &QPushButton::clicked, this,
          [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
}

}  // namespace app
