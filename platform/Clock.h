#pragma once
// The wall clock: the current UTC time and its conversion to the machine's local time, both as
// 100 ns ticks from 0001-01-01 00:00:00 (the unit of core/Timestamp.h). Not the game
// clock: frame time and the time scale live with the engine's time.
#include <cstdint>
#include <functional>

namespace dl::clock {

// Ticks of 1970-01-01 00:00:00, the Unix epoch.
inline constexpr std::int64_t kUnixEpochTicks = 621355968000000000;
inline constexpr std::int64_t kTicksPerSecond = 10000000;

// The current UTC time in ticks.
[[nodiscard]] std::int64_t UtcNowTicks();

// The local wall-clock time (the machine's time zone, daylight saving included) at the UTC
// instant `utcTicks`.
[[nodiscard]] std::int64_t UtcToLocalTicks(std::int64_t utcTicks);

// Replaces the source of UtcNowTicks, for tests; an empty function restores the system clock.
// Returns the previous source.
using NowSource = std::function<std::int64_t()>;
NowSource SetNowSource(NowSource source);

} // namespace dl::clock
