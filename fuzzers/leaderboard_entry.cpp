// A leaderboard entry as another player's client stored it: read or refused with a reason, and
// what is read writes back to a text that reads to the same entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzers/FuzzCheck.h"
#include "social/LeaderboardData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool requireScores : {false, true}) {
        std::string why;
        const auto entry = dl::LeaderboardData::FromJson(text, requireScores, &why);
        if (!entry) {
            DL_FUZZ_CHECK(!why.empty());
            continue;
        }
        const auto back = dl::LeaderboardData::FromJson(entry->ToJson(), true);
        DL_FUZZ_CHECK(back.has_value());
        DL_FUZZ_CHECK(back->highscore == entry->highscore);
        DL_FUZZ_CHECK(back->performance == entry->performance);
    }
    return 0;
}
