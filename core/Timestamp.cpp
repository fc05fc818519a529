/*
 * Packs a timestamp into 64 bits and back, and takes current and local time from the platform
 * clock.
 */
#include "core/Timestamp.h"

#include "platform/Clock.h"

namespace dl {
namespace {
constexpr std::uint64_t kTicksMask = (std::uint64_t{1} << 62) - 1;
} // namespace

Timestamp Timestamp::NowUtc() {
    return {clock::UtcNowTicks(), Kind::Utc};
}

Timestamp Timestamp::FromBinary(std::int64_t binary) {
    const auto bits = static_cast<std::uint64_t>(binary);
    const auto kindBits = static_cast<std::uint8_t>(bits >> 62);
    // Kind fields 2 and 3 both become Local, so a 3 that is read in goes out as 2.
    return {static_cast<std::int64_t>(bits & kTicksMask), kindBits == 0   ? Kind::Unspecified
                                                          : kindBits == 1 ? Kind::Utc
                                                                          : Kind::Local};
}

std::int64_t Timestamp::ToBinary() const {
    // The mask keeps the ticks out of the kind bits: ticks 5 with Utc gives 2^62 + 5.
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(ticks) & kTicksMask) | (static_cast<std::uint64_t>(kind) << 62);
    return static_cast<std::int64_t>(bits);
}

Timestamp Timestamp::ToLocal() const {
    if (IsNever() || kind == Kind::Local)
        return *this;
    return {clock::UtcToLocalTicks(ticks), Kind::Local};
}

} // namespace dl
