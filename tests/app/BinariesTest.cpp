// Both game binaries share their options and the rule of one game per data folder; each is
// checked here before it opens a window or plays, so no display is needed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/common/DataLock.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace dl::app {
namespace {

std::vector<std::string> GameBinaries() {
    std::vector<std::string> found;
    for (const char* name : {"driftlane-headless", "driftlane-desktop"}) {
        const std::string path = test::SiblingProgram(name);
        if (std::filesystem::exists(path)) // the window is built only where SDL2 is
            found.push_back(path);
    }
    return found;
}

TEST(GameBinaries, ShareTheOptionChecksAndTheFolderLock) {
    test::TempDir dir;
    DataLock other;
    std::string error;
    ASSERT_EQ(other.Take(dir.File("data"), error), DataLock::Result::Held) << error;
    const auto binaries = GameBinaries();
    ASSERT_FALSE(binaries.empty());
    for (const std::string& game : binaries) {
        SCOPED_TRACE(game);
        for (const char* bad : {"--seconds=abc", "--seed=-1", "--data-dir="}) {
            const test::ProcessResult r = test::RunProcess({game, bad}, dir.Path());
            EXPECT_EQ(r.status, 2) << bad;
            EXPECT_NE(r.err.find(std::string(bad).substr(0, std::string(bad).find('='))),
                      std::string::npos)
                << r.err;
        }
        const test::ProcessResult help = test::RunProcess({game, "--help"}, dir.Path());
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("--no-save"), std::string::npos);

        const test::ProcessResult locked = test::RunProcess(
            {game, "--data-dir", dir.File("data"), "--seconds", "1", "--autopilot"}, dir.Path());
        EXPECT_EQ(locked.status, 4) << locked.err;
        EXPECT_NE(locked.err.find("is in use by another Driftlane game"), std::string::npos)
            << locked.err;
    }
}

} // namespace
} // namespace dl::app
