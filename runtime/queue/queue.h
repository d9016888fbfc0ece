// In-memory queues of fixed-layout rows.
//
// A queue inherits its row type: the inherited fields are the queue's
// record buffer, on which every operation works (`QLI.FECHA = ...;
// QLI.add();`). Rows are kept in ascending order of their key; equal keys
// are allowed and a new row goes after the rows of its key already there.
// Positions count from 1, as the statement counts them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "runtime/text/fixed_text.h"

namespace rt {

// Row must provide `std::string_view key() const` (compared as system text)
// and `void clear()`.
template <class Row>
class Queue : public Row {
 public:
  Row& buffer() { return *this; }
  const Row& buffer() const { return *this; }

  // Remove every row; the buffer keeps its contents.
  void free() { rows_.clear(); current_ = 0; }
  std::size_t records() const { return rows_.size(); }

  // Load the row at a position (1..records()) into the buffer; false when
  // there is no such row (the buffer is left as it was).
  bool get(std::size_t position) {
    if (position < 1 || position > rows_.size()) return false;
    buffer() = rows_[position - 1];
    current_ = position;
    return true;
  }

  // Look up the first row whose key equals the buffer's key and load it;
  // false when there is none (the buffer is left as it was).
  bool getByKey() {
    const std::string_view k = Row::key();
    auto it = std::lower_bound(rows_.begin(), rows_.end(), k,
                               [](const Row& r, std::string_view key) { return compareText(r.key(), key) < 0; });
    if (it == rows_.end() || compareText(it->key(), k) != 0) return false;
    current_ = static_cast<std::size_t>(it - rows_.begin()) + 1;
    buffer() = *it;
    return true;
  }

  // Insert the buffer as a new row in key order, after its equals.
  void add() {
    const std::string_view k = Row::key();
    auto it = std::upper_bound(rows_.begin(), rows_.end(), k,
                               [](std::string_view key, const Row& r) { return compareText(key, r.key()) < 0; });
    it = rows_.insert(it, buffer());
    current_ = static_cast<std::size_t>(it - rows_.begin()) + 1;
  }

  // Write the buffer back over the current row (the one last read or
  // added); false when there is none.
  bool put() {
    if (current_ < 1 || current_ > rows_.size()) return false;
    rows_[current_ - 1] = buffer();
    return true;
  }

  std::size_t position() const { return current_; }

 private:
  std::vector<Row> rows_;
  std::size_t current_ = 0;
};

}  // namespace rt
