// The desk given a SQLite file cut short (empty, inside its header, inside
// a page, half of it): the file is refused as a database that cannot be
// opened, never shown as empty lists, and the database open before stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>

#include <string>

#include "tests/desk/desk_fixture.h"
#include "tests/support/file_damage.h"

namespace {

using namespace desktest;

TEST(DeskTruncatedFile, ACutShortDatabaseIsRefusedAndTheOpenOneStays) {
  const SettingsFolder config;
  const BatchAnswers answers;
  const DemoDatabase demo;
  const QTemporaryDir out;
  const std::string whole = lnstm::test::bytesOf(demo.target().toStdString());
  ASSERT_GT(whole.size(), 3 * 4096u);

  const auto desk = shownDesk();
  ASSERT_TRUE(desk->openDatabase(demo.target()));
  const int employees = child<QTableView>(desk.get(), "employees")->model()->rowCount();
  ASSERT_GT(employees, 0);
  for (const std::size_t length : {std::size_t{0}, std::size_t{50}, std::size_t{4096 + 1000}, whole.size() / 2}) {
    SCOPED_TRACE("cut at " + std::to_string(length) + " bytes");
    const QString cut = out.filePath(QStringLiteral("cortada%1.sqlite").arg(length));
    lnstm::test::writeBytes(cut.toStdString(), whole.substr(0, length));
    EXPECT_FALSE(desk->openDatabase(cut));
    EXPECT_TRUE(desk->statusText().startsWith(QStringLiteral("No se abrió la base de datos")))
        << desk->statusText().toStdString();
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    EXPECT_EQ(child<QTableView>(desk.get(), "employees")->model()->rowCount(), employees);
    EXPECT_EQ(lnstm::test::bytesOf(cut.toStdString()), whole.substr(0, length));
  }
}

}  // namespace
