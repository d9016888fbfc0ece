// The output-device dialog from the keyboard: every field is reached by its
// Alt key, no two share one, and the generic printer says what it does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <map>

#include "payroll/print_setup/device_dialog.h"
#include "payroll/print_setup/print_setup.h"

namespace {

// The letter after the '&' of a text; 0 when it has none.
QChar mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) { ++i; continue; }
    return text[i + 1].toLower();
  }
  return QChar();
}

payroll::DeviceChoice diskChoice() {
  payroll::DeviceChoice choice;
  choice.destination = "Disco";
  choice.outputBase = "/tmp/estado.pdf";
  return choice;
}

TEST(DeviceDialogKeys, EveryFieldHasItsOwnAltKey) {
  payroll::DeviceDialog dialog(diskChoice());
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  std::map<QChar, QString> taken;
  const auto take = [&](const QString& text) {
    const QChar key = mnemonicOf(text);
    if (key.isNull()) return;
    EXPECT_EQ(taken.count(key), 0u) << "Alt+" << QString(key).toStdString() << ": " << text.toStdString()
                                    << " and " << taken[key].toStdString();
    taken[key] = text;
  };
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->buddy()) continue;
    take(label->text());
  }
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) take(button->text());

  // Each field by its key, as a clerk without a mouse reaches it.
  struct Case { char key; const char* field; };
  const Case cases[] = {{'d', "destination"}, {'i', "printer"},  {'g', "genericPrinter"},
                        {'c', "copies"},      {'a', "outputBase"}, {'f', "fontButton"}};
  for (const auto& c : cases) {
    QWidget* field = dialog.findChild<QWidget*>(QString::fromLatin1(c.field));
    ASSERT_NE(field, nullptr) << c.field;
    QTest::keyClick(&dialog, c.key, Qt::AltModifier);
    QWidget* focus = QApplication::focusWidget();
    // An editable box gives the keys to its line.
    EXPECT_TRUE(focus == field || (focus && focus->parentWidget() == field)) << c.field;
  }
}

TEST(DeviceDialogKeys, TheGenericPrinterSaysItDoesNotChangeThePdf) {
  payroll::DeviceDialog dialog(diskChoice());
  auto* generic = dialog.findChild<QComboBox*>(QStringLiteral("genericPrinter"));
  ASSERT_NE(generic, nullptr);
  EXPECT_TRUE(generic->toolTip().contains(QStringLiteral("no cambia el archivo")));
}

}  // namespace
