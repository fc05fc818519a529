/*
 * Checks that a Timestamp survives the trip to its stored 64-bit form and back, and how it reads
 * the clock, compares and turns into local time. The clock source and the time zone are
 * process-wide, so the tests that replace them put them back before they end.
 */
#include "core/Timestamp.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace dl {
namespace {

// The kind sits in the top two bits, above 62 bits of ticks. Utc is 1 there, which is this bit
// alone; Local is 2, the sign bit, so stored local times are negative.
constexpr std::int64_t kBit62 = std::int64_t{1} << 62;

// The last row fills all 62 tick bits. With the Utc bit added, every bit but the sign is set, so a
// tick that spilled into the kind would show.
TEST(Timestamp, StoredFormKeepsTicksLowAndKindHigh) {
    const std::int64_t t = 637500000000000000; // an ordinary 2021 instant
    struct Row {
        Timestamp value;
        std::int64_t binary;
    } rows[] = {
        {Timestamp::Never(), 0},
        {{t, Timestamp::Kind::Utc}, t | kBit62},
        {{t, Timestamp::Kind::Unspecified}, t},
        {{t, Timestamp::Kind::Local}, static_cast<std::int64_t>(std::uint64_t{2} << 62) | t},
        {{(std::int64_t{1} << 62) - 1, Timestamp::Kind::Utc}, -1 & ~(std::int64_t{1} << 63)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.binary);
        EXPECT_EQ(r.value.ToBinary(), r.binary);
        const Timestamp back = Timestamp::FromBinary(r.binary);
        EXPECT_EQ(back.ticks, r.value.ticks);
        EXPECT_EQ(back.kind, r.value.kind);
    }
    EXPECT_TRUE(Timestamp::FromBinary(0).IsNever());
    // Kind field 3 is never written by us; it reads as local time.
    EXPECT_EQ(Timestamp::FromBinary(static_cast<std::int64_t>(std::uint64_t{3} << 62) | t).kind,
              Timestamp::Kind::Local);
}

TEST(Timestamp, NowIsUtcAndComparisonsLookAtTicksOnly) {
    clock::SetNowSource([] { return std::int64_t{1234}; });
    const Timestamp now = Timestamp::NowUtc();
    clock::SetNowSource({});
    EXPECT_EQ(now.ticks, 1234);
    EXPECT_EQ(now.kind, Timestamp::Kind::Utc);
    EXPECT_FALSE(now.IsNever());
    EXPECT_TRUE((Timestamp{5, Timestamp::Kind::Utc} == Timestamp{5, Timestamp::Kind::Local}));
    EXPECT_TRUE((Timestamp{4, Timestamp::Kind::Utc} < Timestamp{5, Timestamp::Kind::Unspecified}));
    // Zero ticks alone do not make Never: the kind counts too, although comparisons ignore it.
    EXPECT_FALSE((Timestamp{0, Timestamp::Kind::Utc}).IsNever());
}

// "EST5" is five hours behind UTC with no daylight saving, so the shift is 5 * 3600 = 18000 s.
// Converting a local value again must change nothing, or it would end up ten hours off.
TEST(Timestamp, ToLocalShiftsByTheZoneAndKeepsNever) {
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    const std::int64_t t = clock::kUnixEpochTicks + 1610712000LL * clock::kTicksPerSecond;
    const Timestamp local = Timestamp{t, Timestamp::Kind::Utc}.ToLocal();
    EXPECT_EQ(local.ticks, t - 5 * 3600 * clock::kTicksPerSecond);
    EXPECT_EQ(local.kind, Timestamp::Kind::Local);
    EXPECT_EQ(local.ToLocal().ticks, local.ticks);
    EXPECT_TRUE(Timestamp::Never().ToLocal().IsNever());
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace dl
