// The parts dialogs share (see dialog_parts.h).
#include "runtime/windows/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace rt {

// The dialog becomes the label's parent and deletes it with itself; the caller still has to place
// it in a layout.
QLabel* makeFormErrorLine(QDialog* dialog) {
  auto* line = new QLabel(dialog);
  line->setObjectName(QStringLiteral("error"));
  line->setStyleSheet(QStringLiteral("color: #b00020"));
  line->setTextFormat(Qt::PlainText);  // an error may quote what was typed or read
  line->setWordWrap(true);
  // An explicit hide keeps the line hidden when the dialog is shown, which shows its other
  // children.
  line->hide();
  return line;
}

// A later call replaces the earlier text; the line stays visible afterwards.
void showFormError(QLabel* line, const QString& text) {
  line->setText(text);
  line->show();
}

QDialogButtonBox* makeAcceptCancelButtons(QDialog* dialog, const QString& acceptText) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  // Only the caption changes: the button keeps its accept role, so clicking it still emits
  // accepted.
  buttons->button(QDialogButtonBox::Ok)->setText(acceptText);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace rt
