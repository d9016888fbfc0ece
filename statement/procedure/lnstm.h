// The statement procedure as the module runs it: one call prints the
// statement of the loan in the calling thread's MSP buffer and leaves the
// outcome in GlobalResponse (1 produced, 2 ended early).
#pragma once

namespace lnstm {

void runStatement() noexcept;

}  // namespace lnstm
