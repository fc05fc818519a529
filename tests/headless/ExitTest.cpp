// The terminal game leaves in many ways; each one must keep the player's progress, leave the
// terminal as it was and say how it went in the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "Child.h"
#include "GameProcess.h"
#include "app/common/DataLock.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

std::vector<std::string> Autopilot(const TempDir& dir, std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {Game(), "--autopilot", "--seed",
                                     "3",    "--data-dir",  dir.File("data")};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// Without a terminal the autopilot plays unpaced and prints a line every 300 frames. With seed 3
// the run that starts at about 67 s of game time banks at a checkpoint by 90 s, after the save
// its predecessor's end made: only an exit save keeps that.
TEST(TerminalGameExit, EverySignalThatEndsARunKeepsWhatTheCheckpointsBanked) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        Child game(Autopilot(dir, {"--seconds", "100000"}), dir.Path());
        ASSERT_TRUE(game.Started());
        ASSERT_TRUE(game.WaitFor("t= 90.0s PLAYING", 60)) << game.Output() << game.Errors();
        game.Signal(signal);
        const Child::Ended end = game.Wait(30);
        ASSERT_FALSE(end.timedOut);
        // It ends as the signal would have, after the save.
        EXPECT_EQ(end.signal, signal);
        const std::string printed = PrintedCommon(game.Output());
        ASSERT_FALSE(printed.empty()) << game.Output();
        EXPECT_NE(printed, "0") << "no checkpoint banked: the test shows nothing";
        EXPECT_EQ(SavedMember(dir.File("data"), "commonCurrency", dir.Path()), printed);
    }
}

TEST(TerminalGameExit, TheEndOfSecondsSavesTheRunUnderWay) {
    TempDir dir;
    const ProcessResult r = RunProcess(Autopilot(dir, {"--fast", "--seconds", "90"}), dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string printed = PrintedCommon(r.out);
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed, "0");
    EXPECT_EQ(SavedMember(dir.File("data"), "commonCurrency", dir.Path()), printed);
}

// On a terminal: q, Ctrl-C, SIGTERM and SIGHUP all give the terminal back as it was found.
TEST(TerminalGameExit, EveryWayOutRestoresTheTerminal) {
    struct Way {
        const char* name;
        const char* keys; // typed, or
        int signal;       // sent
    };
    for (const Way way : {Way{"q", "q", 0}, Way{"Ctrl-C", "\x03", 0}, Way{"SIGTERM", "", SIGTERM},
                          Way{"SIGHUP", "", SIGHUP}}) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        Child game(Autopilot(dir), dir.Path(), {.terminal = true});
        ASSERT_TRUE(game.Started());
        termios before{};
        ASSERT_EQ(tcgetattr(game.TerminalFd(), &before), 0);
        ASSERT_TRUE(game.WaitFor("PLAYING", 20)) << game.Output() << game.Errors();
        if (way.signal)
            game.Signal(way.signal);
        else
            game.Type(way.keys);
        const Child::Ended end = game.Wait(20);
        ASSERT_FALSE(end.timedOut);
        termios after{};
        ASSERT_EQ(tcgetattr(game.TerminalFd(), &after), 0);
        EXPECT_TRUE(after.c_lflag & ECHO);
        EXPECT_TRUE(after.c_lflag & ICANON);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_FALSE(fcntl(game.TerminalFd(), F_GETFL) & O_NONBLOCK);
        const std::string& out = game.Output();
        const auto hidden = out.rfind("\x1b[?25l");
        ASSERT_NE(hidden, std::string::npos);
        EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stays hidden";
        // The run under way was saved on the way out.
        EXPECT_FALSE(SavedMember(dir.File("data"), "commonCurrency", dir.Path()).empty());
    }
}

TEST(TerminalGameExit, ASecondGameOnTheFolderIsToldItIsInUseOrPlaysWithoutSaving) {
    TempDir dir;
    app::DataLock other;
    std::string error;
    ASSERT_EQ(other.Take(dir.File("data"), error), app::DataLock::Result::Held) << error;

    const ProcessResult refused =
        RunProcess(Autopilot(dir, {"--fast", "--seconds", "5"}), dir.Path());
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("in use by another Driftlane game"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--no-save"), std::string::npos);
    EXPECT_EQ(refused.out.find("frames"), std::string::npos) << "it played anyway";

    const ProcessResult guest =
        RunProcess(Autopilot(dir, {"--fast", "--seconds", "5", "--no-save"}), dir.Path());
    EXPECT_EQ(guest.status, 0) << guest.err;
    EXPECT_NE(guest.out.find("PLAYING"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/data.bin"))) << "it saved over the other";
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/driftlane.log")));
}

TEST(TerminalGameExit, AFileSizeLimitFailsTheSaveKeepsTheOldFileAndSaysSo) {
    TempDir dir;
    // A first session leaves a save.
    ASSERT_EQ(RunProcess(Autopilot(dir, {"--fast", "--seconds", "5"}), dir.Path()).status, 0);
    const auto before = ReadBytes(dir.File("data/data.bin"));
    ASSERT_FALSE(before.empty());

    // Too small for the new save, large enough for what the game says on standard error.
    Child game(Autopilot(dir, {"--fast", "--seconds", "5", "--verbose"}), dir.Path(),
               {.fileSizeLimit = before.size() - 16});
    const Child::Ended end = game.Wait(30);
    ASSERT_FALSE(end.timedOut);
    EXPECT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.status, 1);
    const std::string err = game.Errors();
    EXPECT_NE(err.find("SaveFile NOT written"), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_NE(err.find("could not be saved"), std::string::npos) << err;
    EXPECT_EQ(ReadBytes(dir.File("data/data.bin")), before);
}

TEST(TerminalGameExit, ExitsNonZeroWhenNoSaveReachedTheDisk) {
    TempDir dir;
    std::ofstream(dir.File("plain-file")) << "not a folder";
    const ProcessResult r = RunProcess({Game(), "--autopilot", "--fast", "--seconds", "5",
                                        "--data-dir", dir.File("plain-file/data")},
                                       dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not be saved ("), std::string::npos) << r.err;
}

} // namespace
} // namespace dl::test
