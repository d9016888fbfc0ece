// The read-only snapshot of the data library, on SQLite and PostgreSQL: a
// write of another connection made while it is open stays out of its
// reads and is there once it ends; it opens only where no transaction is;
// and on PostgreSQL a failed statement inside it leaves the reads after it
// working.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include "payroll/data/connection.h"
#include "payroll/data/data_library.h"
#include "payroll/records/records.h"
#include "tests/support/test_database.h"

namespace {

namespace data = payroll::data;
using data::File;
using lnstm::test::EngineTest;
using lnstm::test::executeSql;

void addConcept(const char* code, const char* description) {
  data::clear(File::CPT);
  payroll::CPT.CODE = code;
  payroll::CPT.DESCRIPCION = description;
  ASSERT_TRUE(data::insert(File::CPT).ok());
}

int conceptCount() {
  const data::RecordCount n = data::records(File::CPT);
  EXPECT_TRUE(n.outcome.ok()) << n.outcome.message;
  return static_cast<int>(n.count);
}

class Snapshot : public EngineTest {
 protected:
  // SQLite and PostgreSQL take snapshots through their own drivers; on the
  // other engines and through ODBC begin() opens none and the reads go on
  // as they would.
  bool takesSnapshots() const {
    return GetParam() == lnstm::test::Backend::SQLite || GetParam() == lnstm::test::Backend::PostgreSQL;
  }
};

TEST_P(Snapshot, AWriteMadeMeanwhileStaysOutUntilItEnds) {
  addConcept("C1", "Uno");
  data::ReadSnapshot snapshot;
  if (!takesSnapshots()) {
    EXPECT_FALSE(snapshot.begin());
    return;
  }
  ASSERT_TRUE(snapshot.begin());
  EXPECT_EQ(conceptCount(), 1);  // the first read: the snapshot is taken here

  // Another connection writes. On SQLite the snapshot's read lock holds the
  // writer's commit back until it ends; on PostgreSQL the write commits at
  // once. Either way the snapshot does not see it.
  std::latch writing(1);
  auto writer = std::async(std::launch::async, [&, target = database().target()] {
    data::open(target);
    writing.count_down();
    data::clear(File::CPT);
    payroll::CPT.CODE = "C2";
    payroll::CPT.DESCRIPCION = "Dos";
    const bool written = data::insert(File::CPT).ok();
    data::close();
    return written;
  });
  writing.wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(conceptCount(), 1);
  data::clear(File::CPT);
  payroll::CPT.CODE = "C2";
  EXPECT_TRUE(data::fetch(data::Key::CPTLLAVE).missing());

  snapshot.end();
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(conceptCount(), 2);
}

TEST_P(Snapshot, OpensOnlyWhereNoTransactionIsOpen) {
  if (!takesSnapshots()) GTEST_SKIP() << "no snapshots on this engine";
  {
    data::detail::Transaction transaction;
    data::ReadSnapshot snapshot;
    EXPECT_FALSE(snapshot.begin());
    addConcept("T1", "En la transaccion");
    snapshot.end();  // closes nothing of the caller's
    transaction.commit();
  }
  EXPECT_EQ(conceptCount(), 1);
  data::ReadSnapshot snapshot;
  EXPECT_TRUE(snapshot.begin());
  data::ReadSnapshot inner;
  EXPECT_FALSE(inner.begin());  // one snapshot at a time on a connection
  EXPECT_TRUE(snapshot.active());
}

TEST_P(Snapshot, ReadsGoOnAfterAFailedStatementInIt) {
  addConcept("C1", "Uno");
  data::ReadSnapshot snapshot;
  ASSERT_EQ(snapshot.begin(), takesSnapshots());
  EXPECT_EQ(conceptCount(), 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(data::setSql(File::LIB, "SELECT * FROM NO_SUCH_TABLE").failed());
  data::clear(File::CPT);
  payroll::CPT.CODE = "C1";
  const data::Outcome found = data::fetch(data::Key::CPTLLAVE);
  snapshot.end();
  const std::string driverSaid = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(found.ok()) << found.message;
  EXPECT_EQ(std::string(payroll::CPT.DESCRIPCION.view()), "Uno");
  EXPECT_EQ(driverSaid, "");
}

LNSTM_ENGINE_TESTS(Snapshot);

}  // namespace
