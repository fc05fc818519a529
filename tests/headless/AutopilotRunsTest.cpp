// The autopilot's --runs: it plays the runs asked for through the scene's buttons, says how
// each went, and leaves a save the .NET reader takes.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "GameProcess.h"
#include "support/MonoPeer.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

// A dozen runs, capped at three minutes. Each line is checked on its own; how long the runs last
// is checked over all of them, since any one run can meet a hard stretch of track early (a tenth
// of them end inside 75 s). Over 200 seeds the dozen never averaged under 84 s, where an
// autopilot that holds its lane averages 3 s, so the bound holds for any seed and still says
// whether the autopilot dodges.
TEST(AutopilotRuns, PlaysTheRunsAskedForAndLeavesASaveDotNetReads) {
    constexpr int kRuns = 12;
    constexpr int kCap = 3 * 60;
    TempDir dir;
    const ProcessResult r =
        RunProcess({Game(), "--autopilot", "--fast", "--runs", std::to_string(kRuns), "--seed", "1",
                    "--shop", "--max-minutes", "3", "--data-dir", dir.File("data")},
                   dir.Path(), {}, std::chrono::milliseconds(120000));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.status, 0) << r.err;
    static const std::regex line(
        "run ([0-9]+): score ([0-9]+), banked ([0-9]+) common ([0-9]+) premium, coins ([0-9]+), "
        "hits ([0-9]+), checkpoints ([0-9]+), resumes ([0-9]+), played ([0-9]+):([0-9]+), (.+)");
    int runs = 0;
    int seconds = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++runs;
        EXPECT_EQ(std::stoi(m[1]), runs);
        EXPECT_GT(std::stoll(m[2]), 0) << m[0];
        const int played = std::stoi(m[9]) * 60 + std::stoi(m[10]);
        seconds += played;
        EXPECT_LE(played, kCap + 1) << "past the cap: " << m[0];
        // A run ends with the ship destroyed by hits, or at the cap.
        if (m[11] == "destroyed")
            EXPECT_GE(std::stoi(m[6]), 1) << m[0];
        else
            EXPECT_TRUE(m[11] == "time cap reached" && played >= kCap) << m[0];
    }
    EXPECT_EQ(runs, kRuns) << r.out;
    // Runs a person would call runs: a minute or more on average, not seconds.
    EXPECT_GE(seconds, 60 * kRuns) << r.out;
    EXPECT_NE(r.out.find(std::to_string(kRuns) + " runs: best score"), std::string::npos) << r.out;
    // The last picture is the menu between runs: what the player holds, not the dead run's hull.
    const std::string last = r.out.substr(r.out.rfind("Driftlane:"));
    EXPECT_EQ(last.find("hull"), std::string::npos) << last;
    EXPECT_NE(last.find("wallet"), std::string::npos) << last;

    std::string why;
    const auto peer = MonoPeer::Get(&why);
    if (!peer)
        GTEST_SKIP() << "SKIPPED: .NET reader not checked: " << why;
    const auto read = (*peer)({"read", dir.File("data/data.bin")});
    EXPECT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_NE(read.out.find("commonCurrency="), std::string::npos) << read.out;
}

} // namespace
} // namespace dl::test
