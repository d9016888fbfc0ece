// The single way out of a call of LNSTM, as the parts of the call see it:
// the schedule, the printing and the procedure's own lookups end the call
// through it, and only the procedure (statement.h) implements it, so the
// response code, the fault told to the host and the release of the call
// state are decided in one place. A part of its own, below every part that
// ends the call: they see this interface, never the procedure above them.
#pragma once

#include <string_view>

namespace lnstm {

class WayOut {
 public:
  // Frees the schedule's lines, sets GlobalResponse from the procedure's
  // response code (2 when none is set) and leaves the call.
  [[noreturn]] virtual void ExitStatement() = 0;
  // The database failed, or held a value its column cannot hold: the
  // message (with the engine's reason) is shown and the call ends with
  // GlobalResponse 2 and GlobalFault Data.
  [[noreturn]] virtual void EndOnDataFailure(std::string_view message) = 0;

 protected:
  WayOut() = default;
  ~WayOut() = default;
  WayOut(const WayOut&) = default;
  WayOut& operator=(const WayOut&) = default;
};

}  // namespace lnstm
