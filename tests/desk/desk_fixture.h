// What the desk's tests stand on: the demo payroll database in a temporary
// file (or on the test program's PostgreSQL server), a configuration folder
// of the test's own, and the run time answering as in a batch run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "payroll/data/demo.h"
#include "programs/desk/desk_window.h"
#include "payroll/data/data_library.h"
#include "payroll/print_setup/print_setup.h"
#include "payroll/records/records.h"
#include "runtime/preview/print_preview.h"
#include "runtime/windows/windows.h"
#include "statement/procedure/lnstm.h"
#include "tests/support/test_database.h"

namespace desktest {

namespace data = payroll::data;

// The demo database, with the statement's connection of this thread closed
// again: the desk opens its own.
class DemoDatabase {
 public:
  explicit DemoDatabase(data::Engine engine = data::Engine::SQLite)
      : database_(std::make_unique<lnstm::test::TestDatabase>(engine)) {
    payroll::demo::createDemo();
    data::close();
  }
  QString target() const { return QString::fromStdString(database_->target()); }

  // Another loan of an employee, a copy of one there is under a new number.
  void addLoanLike(const char* employee, const char* loan, const std::string& number) const {
    data::open(database_->target());
    data::clear(data::File::MSP);
    payroll::MSP.EMPLEADO = employee;
    payroll::MSP.N_PRESTAMO = loan;
    ASSERT_TRUE(data::fetch(data::Key::MSPLLAVE).ok());
    payroll::MSP.N_PRESTAMO = number;
    const data::Outcome added = data::insert(data::File::MSP);
    ASSERT_TRUE(added.ok()) << added.message;
    data::close();
  }

  void execute(const std::string& sql) const {
    data::open(database_->target());
    lnstm::test::executeSql(sql);
    data::close();
  }

 private:
  std::unique_ptr<lnstm::test::TestDatabase> database_;
};

// The user's settings file in a folder of the test's own.
class SettingsFolder {
 public:
  SettingsFolder() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path()); }
  QString file() const { return dir_.filePath(QStringLiteral("lnstm/lnstm.ini")); }

 private:
  QTemporaryDir dir_;
};

// No window of the run time opens; the device and the preview are
// answered. Undone after each test.
class BatchAnswers {
 public:
  BatchAnswers() {
    rt::setInteractive(false);
    rt::setPreviewAnswer(false);
  }
  ~BatchAnswers() {
    payroll::clearBatchDevice();
    rt::setPreviewAnswer(false);
    rt::setInteractive(false);
  }
  BatchAnswers(const BatchAnswers&) = delete;
  BatchAnswers& operator=(const BatchAnswers&) = delete;

  static void exportPagesTo(const QString& base) {
    payroll::DeviceChoice c;
    c.destination = "MetaFile";
    c.outputBase = base.toStdString();
    payroll::setBatchDevice(c);
  }
};

// The window, shown and active so that its shortcuts work.
inline std::unique_ptr<app::DeskWindow> shownDesk(app::StatementSession::Procedure procedure = [] {
  lnstm::runStatement();
}) {
  auto desk = std::make_unique<app::DeskWindow>(std::move(procedure));
  desk->show();
  desk->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(desk.get()));
  return desk;
}

template <class Widget>
Widget* child(const QObject* parent, const char* name) {
  auto* w = parent->findChild<Widget*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace desktest
