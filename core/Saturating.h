#pragma once
// Sums of balances and scores, which are signed 64-bit and must never wrap: a sum past either
// end stops there.
#include <cstdint>
#include <limits>

namespace dl {

[[nodiscard]] constexpr std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

} // namespace dl
