// The thermometer's percentage: the share of a phase's steps done so far.
#pragma once

#include <cstdint>

namespace lnstm {

// (done / total) x 100 in fixed-point decimal, the division first, with
// the fraction dropped: 29 of 100 is 29, 2 of 3 is 66. A total of 0 (or
// less) gives 0; the result is held within 0..100.
std::uint8_t thermometerPercent(std::int32_t done, std::int32_t total);

}  // namespace lnstm
