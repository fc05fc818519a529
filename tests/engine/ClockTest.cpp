/*
 * Checks the tick clock against the system time, a source set by hand and two time zones. The now
 * source and the TZ variable belong to the whole process, so each test puts back what it changed;
 * the checks are EXPECTs, which let a failing test still reach those lines.
 */
#include "platform/Clock.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace dl {
namespace {

TEST(Clock, SystemTimeIsAfter2020AndTheTestSourceReplacesIt) {
    const std::int64_t y2020 = clock::kUnixEpochTicks + 1577836800LL * clock::kTicksPerSecond;
    EXPECT_GT(clock::UtcNowTicks(), y2020);
    clock::SetNowSource([] { return std::int64_t{42}; });
    EXPECT_EQ(clock::UtcNowTicks(), 42);
    clock::SetNowSource({});
    EXPECT_GT(clock::UtcNowTicks(), y2020);
}

TEST(Clock, LocalConversionFollowsTheTimeZoneAndDaylightSaving) {
    const char* old = std::getenv("TZ");
    // Copied, because a later setenv may overwrite or move the text getenv points to.
    const std::string saved = old ? old : "";
    const std::int64_t hour = 3600 * clock::kTicksPerSecond;
    // 2021-01-15 12:00 and 2021-07-15 12:00 UTC.
    const std::int64_t winter = clock::kUnixEpochTicks + 1610712000LL * clock::kTicksPerSecond;
    const std::int64_t summer = clock::kUnixEpochTicks + 1626350400LL * clock::kTicksPerSecond;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    EXPECT_EQ(clock::UtcToLocalTicks(winter), winter);
    // Central Europe written out as a POSIX rule, so no zone database is needed.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC.
    EXPECT_EQ(clock::UtcToLocalTicks(winter), winter + hour);
    EXPECT_EQ(clock::UtcToLocalTicks(summer), summer + 2 * hour);
    // Before 1970 the seconds are floored, not truncated toward zero.
    const std::int64_t before = clock::kUnixEpochTicks - 5;
    // Five ticks before the epoch lie in second -1, not 0, and that fraction must survive the
    // conversion.
    EXPECT_EQ(clock::UtcToLocalTicks(before), before + hour);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace dl
