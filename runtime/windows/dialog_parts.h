// Parts every dialog of the product builds the same way: the line that
// tells what is wrong with the form, and the row of accept and cancel
// buttons, so that the dialogs look and behave alike (and the tests find
// the error line by one object name, "error").
#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;
class QLabel;

namespace rt {

// The form's error line: dark red, wrapped, hidden until showFormError.
QLabel* makeFormErrorLine(QDialog* dialog);
void showFormError(QLabel* line, const QString& text);

// OK and Cancel, in Spanish, the OK text the caller's ("Aceptar" unless
// the dialog does something more particular), wired to accept and reject.
QDialogButtonBox* makeAcceptCancelButtons(QDialog* dialog, const QString& acceptText = QStringLiteral("Aceptar"));

}  // namespace rt
