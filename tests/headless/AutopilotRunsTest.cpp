// The autopilot's --runs: it plays the runs asked for through the scene's buttons, says how
// each went, and leaves a save the .NET reader takes.
#include <gtest/gtest.h>

#include <regex>

#include "GameProcess.h"
#include "support/MonoPeer.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

TEST(AutopilotRuns, PlaysTheRunsAskedForAndLeavesASaveDotNetReads) {
    TempDir dir;
    const ProcessResult r =
        RunProcess({Game(), "--autopilot", "--fast", "--runs", "3", "--seed", "1", "--shop",
                    "--max-minutes", "3", "--data-dir", dir.File("data")},
                   dir.Path(), {}, std::chrono::milliseconds(120000));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.status, 0) << r.err;
    static const std::regex line(
        "run ([0-9]+): score ([0-9]+), banked ([0-9]+) common ([0-9]+) premium, coins ([0-9]+), "
        "hits ([0-9]+), checkpoints ([0-9]+), resumes ([0-9]+), played ([0-9]+):([0-9]+), (.+)");
    int runs = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++runs;
        EXPECT_EQ(std::stoi(m[1]), runs);
        EXPECT_GT(std::stoll(m[2]), 0) << m[0];
        const int played = std::stoi(m[9]) * 60 + std::stoi(m[10]);
        EXPECT_GE(std::stoi(m[6]), 1) << "a run ends with a hit or the cap: " << m[0];
        // Runs a person would call runs: each lasts minutes of game time, not seconds.
        EXPECT_GE(played, 2 * 60) << m[0];
        EXPECT_LE(played, 3 * 60 + 1) << "past the cap: " << m[0];
    }
    EXPECT_EQ(runs, 3) << r.out;
    EXPECT_NE(r.out.find("3 runs: best score"), std::string::npos) << r.out;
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
