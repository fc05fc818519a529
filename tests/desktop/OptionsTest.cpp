/*
 * Runs the desktop command line through the parser and checks the options or the message that come
 * out. Each case starts from a fresh Options, so the defaults show wherever no argument sets a
 * value. The string passed along carries the reason after a refusal and the help text after
 * --help.
 */
#include "app/desktop/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace dl::desktop {
namespace {

// Puts the program name in front, as in a real argv, so callers list only the options. True means
// Run alone; a help request gives false just as an error does.
bool Parse(std::vector<const char*> args, Options& out, std::string& error) {
    args.insert(args.begin(), "driftlane-desktop");
    return ParseOptions(static_cast<int>(args.size()), args.data(), out, error) ==
           app::ParseOutcome::Run;
}

TEST(DesktopOptions, ReadsEveryOption) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse({"--fullscreen", "--data-dir", "/tmp/d", "--seed", "42", "--autopilot",
                       "--screenshot", "shot.bmp", "--after", "2.5", "--seconds", "10", "--width",
                       "800", "--height", "600", "--mute"},
                      o, error))
        << error;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_TRUE(o.seeded);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_TRUE(o.autopilot);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.screenshot, "shot.bmp");
    EXPECT_DOUBLE_EQ(o.after, 2.5);
    EXPECT_DOUBLE_EQ(o.seconds, 10);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
}

TEST(DesktopOptions, DefaultsAreAWindowedGameUntilQuit) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 720);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_FALSE(o.seeded);
    // The default is negative, a value that --seconds itself refuses (see -3 below), so it cannot
    // be confused with a limit given by the player.
    EXPECT_LT(o.seconds, 0);
    EXPECT_TRUE(o.screenshot.empty());
}

TEST(DesktopOptions, RefusesBadValuesWithTheReason) {
    const std::vector<std::vector<const char*>> bad = {
        {"--seed"},           {"--seed", "-1"},  {"--seed", "12x"},    {"--seconds", "-3"},
        {"--after", "nan"},   {"--width", "10"}, {"--width", "800.5"}, {"--data-dir", ""},
        {"--screenshot", ""}, {"--bogus"},       {"--height", "1e9"},  {"--seconds", "abc"},
        {"--every", "2"},     {"--press", "q"},  {"--press", "z@1"},   {"--press", "p@-1"},
    };
    for (const auto& args : bad) {
        Options o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        // The message must name the option at fault, which is the first argument in each row.
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

TEST(DesktopOptions, ScriptedKeysKeepTheirOrderAndHelpListsTheSharedOptions) {
    Options o;
    std::string message;
    ASSERT_TRUE(
        Parse({"--press", "p@1.5", "--press", "esc@2", "--no-save", "--verbose"}, o, message))
        << message;
    ASSERT_EQ(o.presses.size(), 2u);
    EXPECT_EQ(o.presses[0].key, DeviceKey::P);
    EXPECT_DOUBLE_EQ(o.presses[0].at, 1.5);
    EXPECT_EQ(o.presses[1].key, DeviceKey::Escape);
    EXPECT_TRUE(o.noSave);
    EXPECT_TRUE(o.verbose);

    std::vector<const char*> args = {"driftlane-desktop", "--help"};
    Options help;
    // Called directly because the Parse helper cannot tell Help from an error.
    ASSERT_EQ(ParseOptions(2, args.data(), help, message), app::ParseOutcome::Help);
    for (const char* name : {"--data-dir", "--seed", "--no-save", "--verbose", "--screenshot"})
        EXPECT_NE(message.find(name), std::string::npos) << name;
}

} // namespace
} // namespace dl::desktop
