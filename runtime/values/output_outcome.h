// The result of putting a report's pages out: printed to a queue, written
// into a PDF file, exported as page files.
//
// Owns the one way the output path tells a failure to its caller: a value
// that says whether the output was done and, when it was not, why, in
// words a user understands (UTF-8, one line, naming printers and files as
// the system names them). That it failed is a fact of its own, never read
// from the text, so a failure whose reason is empty is still a failure.
// A caller that knows more puts it in front of the reason and keeps the
// reason's words, so that the first cause reaches the user.
#pragma once

#include <string>
#include <utility>

namespace rt {

struct [[nodiscard]] OutputOutcome {
  bool failed = false;
  std::string reason;  // empty when done

  bool ok() const noexcept { return !failed; }
  friend bool operator==(const OutputOutcome&, const OutputOutcome&) = default;
};

inline OutputOutcome outputDone() { return {}; }
inline OutputOutcome outputFailed(std::string reason) { return {true, std::move(reason)}; }

}  // namespace rt
