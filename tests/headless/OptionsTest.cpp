// The terminal game's command line: a bad value is refused with its name and status 2, never
// turned into a default.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Child.h"
#include "GameProcess.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

TEST(TerminalGameOptions, BadValuesAreRefusedNamingTheArgument) {
    TempDir dir;
    // Were "--data-dir ''" taken, it would be this folder, not the player's own.
    ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const std::vector<std::vector<std::string>> bad = {
        {"--seconds", "abc"},     {"--seconds", "-1"}, {"--seconds", "inf"},
        {"--seed", "-1"},         {"--seed", "12x"},   {"--seed", "18446744073709551616"},
        {"--data-dir", ""},       {"--seed"},          {"--bogus"},
        {"--data-dir", "--fast"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {Game()};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("--autopilot"); // an option taken would play, not wait for keys
        Child game(argv, dir.Path());
        const Child::Ended end = game.Wait(20); // "--seconds inf" taken would never end
        EXPECT_EQ(end.status, 2) << args[0];
        EXPECT_NE(game.Errors().find(args[0]), std::string::npos) << game.Errors();
        EXPECT_EQ(game.Output().find("frames"), std::string::npos) << args[0] << ": it played";
    }
}

TEST(TerminalGameOptions, HelpListsEveryOption) {
    TempDir dir;
    const ProcessResult r = RunProcess({Game(), "--help"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    for (const char* name :
         {"--data-dir", "--seed", "--seconds", "--autopilot", "--fast", "--verbose", "--no-save"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    const ProcessResult save = RunProcess({SiblingProgram("driftlane-save"), "--help"}, dir.Path());
    EXPECT_EQ(save.status, 0);
    EXPECT_NE(save.out.find("usage: driftlane-save"), std::string::npos);
}

} // namespace
} // namespace dl::test
