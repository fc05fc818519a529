// The game's log goes to a file in the data folder, never to the player's screen, unless asked
// for with --verbose.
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
    EXPECT_EQ(game.Output().find("File NOT Found"), std::string::npos);
    const std::size_t prompt = game.Output().find("> ");
    EXPECT_EQ(prompt, std::string::npos)
        << "around it: "
        << game.Output().substr(prompt < 40 ? 0 : prompt - 40, 80); // to tell what drew it
    EXPECT_NE(SlurpFile(dir.File("data/driftlane.log")).find("File NOT Found"), std::string::npos);
}

} // namespace
} // namespace dl::test
