// The game's log goes to a file in the data folder, never to the player's screen, unless asked
// for with --verbose.
#include <sstream>

#include <gtest/gtest.h>

#include "Child.h"
#include "GameProcess.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

TEST(TerminalGameLog, TheLogGoesToTheDataFolderNotToThePlayer) {
    TempDir dir;
    const std::vector<std::string> argv = {Game(), "--autopilot", "--fast",        "--seconds",
                                           "3",    "--data-dir",  dir.File("data")};
    const ProcessResult first = RunProcess(argv, dir.Path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out.find("File NOT Found"), std::string::npos);
    EXPECT_EQ(first.err.find("File NOT Found"), std::string::npos);
    EXPECT_NE(SlurpFile(dir.File("data/driftlane.log")).find("File NOT Found"), std::string::npos);

    // The next session rotates the previous log.
    std::vector<std::string> verbose = argv;
    verbose.push_back("--verbose");
    const ProcessResult second = RunProcess(verbose, dir.Path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("SaveFile Loading"), std::string::npos) << second.err;
    EXPECT_NE(SlurpFile(dir.File("data/driftlane.log.1")).find("File NOT Found"),
              std::string::npos);
    EXPECT_EQ(SlurpFile(dir.File("data/driftlane.log")).find("File NOT Found"), std::string::npos);
}

TEST(TerminalGameLog, NoLogLineReachesTheTerminal) {
    TempDir dir;
    Child game({Game(), "--autopilot", "--data-dir", dir.File("data")}, dir.Path(),
               {.terminal = true});
    ASSERT_TRUE(game.WaitFor("PLAYING", 20)) << game.Output();
    game.Type("q");
    ASSERT_FALSE(game.Wait(20).timedOut);
    // No line of the log (its message, after the time stamp) shows on the terminal.
    const std::string log = SlurpFile(dir.File("data/driftlane.log"));
    EXPECT_NE(log.find("File NOT Found"), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        const std::size_t stamp = line.find("Z ");
        if (stamp == std::string::npos || line.size() - stamp < 14)
            continue; // too short to tell from the game's own words
        const std::string message = line.substr(stamp + 2);
        ++checked;
        EXPECT_EQ(game.Output().find(message), std::string::npos) << message;
    }
    EXPECT_GT(checked, 3);
}

} // namespace
} // namespace dl::test
