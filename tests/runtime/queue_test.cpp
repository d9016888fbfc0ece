// In-memory queues: key order, look-up, positions.
#include "runtime/queue/queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/dates/day_number.h"

namespace rt {
namespace {

// Runs Queue through adding, look-up by key, reading by position, rewriting and freeing. The queue
// object is also the row buffer: a test sets its fields, add files them as a row, and get or
// getByKey brings a row back into them. Only FECHA makes the key, so CONCEPTO can tell apart rows
// whose keys are equal.
struct Row {
  String<8> FECHA;
  String<4> CONCEPTO;
  std::string_view key() const { return FECHA.view(); }
  void clear() {
    FECHA.clear();
    CONCEPTO.clear();
  }
};

void addRow(Queue<Row>& q, std::string_view key, std::string_view code) {
  q.FECHA = key;
  q.CONCEPTO = code;
  q.add();
}

// Walks positions from 1, leaving the last row in the buffer and the queue's position changed.
std::vector<std::string> concepts(Queue<Row>& q) {
  std::vector<std::string> out;
  for (std::size_t p = 1; p <= q.records(); ++p) {
    q.get(p);
    out.push_back(q.CONCEPTO.str());
  }
  return out;
}

TEST(Queues, KeyOrderWithNewRowsAfterTheirEquals) {
  Queue<Row> q;
  addRow(q, "5", "a");
  addRow(q, "3", "b");
  addRow(q, "5", "c");
  addRow(q, "7", "d");
  addRow(q, "5   ", "e");  // trailing blanks: the same key
  // Checked before concepts moves the position: "e" went in fourth, after both earlier fives.
  EXPECT_EQ(q.position(), 4u);
  EXPECT_EQ(concepts(q), (std::vector<std::string>{"b", "a", "c", "e", "d"}));
}

TEST(Queues, DayKeysKeepDateOrder) {
  Queue<Row> q;
  for (DayNumber day : {dayNumber(3, 1, 2024), dayNumber(2, 29, 2024), dayNumber(1, 1, 1900), dayNumber(12, 31, 2199)}) {
    addRow(q, dayKey(day).view(), std::to_string(yearOf(day)));
  }
  EXPECT_EQ(concepts(q), (std::vector<std::string>{"1900", "2024", "2024", "2199"}));
  // Both 2024 rows carry the same label, so the date itself shows that 29 February precedes 1
  // March.
  q.get(2);
  EXPECT_EQ(dayFromKey(q.FECHA.view()), dayNumber(2, 29, 2024));
}

TEST(Queues, LookUpByKeyFindsTheFirstOfItsEquals) {
  Queue<Row> q;
  q.FECHA = "5";
  EXPECT_FALSE(q.getByKey());  // empty queue
  addRow(q, "3", "b");
  addRow(q, "5", "a");
  addRow(q, "5", "c");
  addRow(q, "7", "d");

  q.FECHA = "5";
  ASSERT_TRUE(q.getByKey());
  EXPECT_EQ(q.CONCEPTO.str(), "a");
  EXPECT_EQ(q.position(), 2u);

  // Keys before, between and after the rows, then two that merely begin with an existing key.
  for (const char* missing : {"1", "4", "9", "50", "5x"}) {
    SCOPED_TRACE(missing);
    q.FECHA = missing;
    q.CONCEPTO = "zz";
    EXPECT_FALSE(q.getByKey());
    EXPECT_EQ(q.FECHA.str(), missing);  // the buffer is left as it was
    EXPECT_EQ(q.CONCEPTO.str(), "zz");
    EXPECT_EQ(q.position(), 2u);
  }
}

TEST(Queues, GetOutOfRangeAndPut) {
  Queue<Row> q;
  EXPECT_FALSE(q.put());  // no current row yet
  addRow(q, "1", "a");
  addRow(q, "2", "b");
  q.FECHA = "9";
  q.CONCEPTO = "zz";
  // Just outside either end of two rows.
  for (std::size_t p : {std::size_t{0}, std::size_t{3}}) {
    EXPECT_FALSE(q.get(p));
    EXPECT_EQ(q.CONCEPTO.str(), "zz");
  }

  ASSERT_TRUE(q.get(1));
  q.CONCEPTO = "A";
  EXPECT_TRUE(q.put());
  EXPECT_EQ(concepts(q), (std::vector<std::string>{"A", "b"}));

  q.free();
  EXPECT_EQ(q.records(), 0u);
  // Left there by the walk in concepts above.
  EXPECT_EQ(q.CONCEPTO.str(), "b");  // the buffer keeps its contents
  EXPECT_FALSE(q.put());
  EXPECT_FALSE(q.get(1));
}

}  // namespace
}  // namespace rt
