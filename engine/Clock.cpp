/*
 * Gives UTC time in ticks of 100 nanoseconds and shifts it to local time. A source installed with
 * SetNowSource replaces the system clock.
 */
#include "platform/Clock.h"

#include <ctime>
#include <mutex>

namespace dl::clock {
namespace {
std::mutex& SourceMutex() {
    static std::mutex m;
    return m;
}
NowSource& Source() {
    static NowSource source;
    return source;
}
} // namespace

std::int64_t UtcNowTicks() {
    {
        // The source runs with the lock held, so it must not call UtcNowTicks or SetNowSource
        // itself.
        std::lock_guard lock(SourceMutex());
        if (auto& source = Source())
            return source();
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochTicks + static_cast<std::int64_t>(ts.tv_sec) * kTicksPerSecond +
           ts.tv_nsec / 100;
}

std::int64_t UtcToLocalTicks(std::int64_t utcTicks) {
    // Floor division so instants before 1970 find the right second.
    std::int64_t rel = utcTicks - kUnixEpochTicks;
    std::int64_t secs = rel / kTicksPerSecond;
    // Division truncates towards zero: one tick before 1970 gives 0 with remainder -1, corrected
    // here to second -1.
    if (rel % kTicksPerSecond < 0)
        --secs;
    const time_t t = static_cast<time_t>(secs);
    tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return utcTicks;
    return utcTicks + static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

// Returns the replaced source, so a caller can put it back afterwards.
NowSource SetNowSource(NowSource source) {
    std::lock_guard lock(SourceMutex());
    NowSource previous = std::move(Source());
    Source() = std::move(source);
    return previous;
}

} // namespace dl::clock
