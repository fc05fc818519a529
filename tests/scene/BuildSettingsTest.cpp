// The build's settings file: read when it is there, the defaults otherwise, and a broken file
// reported with its line while the game goes on with the defaults.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Files.h"
#include "platform/Log.h"
#include "scene/BuildSettings.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using scene::BuildSettings;
using scene::SettingsValues;

// An absent file is an ordinary start, not an error, so the test asks for two things: the default
// values and an empty log. The path lies in a fresh scratch folder where nothing has been written.
TEST(BuildSettingsTest, WithoutAFileEveryDefaultHolds) {
    test::TempDir dir;
    LogCapture log;
    const SettingsValues v = BuildSettings::LoadFile(dir.File("settings.json"));
    EXPECT_EQ(v.webClientId, "<your client id here>");
    EXPECT_EQ(v.leaderboardPlatform, "Android");
    EXPECT_TRUE(v.adsTestMode);
    EXPECT_TRUE(v.cloudUrl.empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(BuildSettingsTest, AFileSetsWhatItNamesAndLeavesTheRest) {
    test::TempDir dir;
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so the load below reads the whole text.
    std::ofstream(dir.File("settings.json")) << R"({
  "androidGameId": "5550001",
  "iOSGameId": "5550002",
  "adsTestMode": false,
  "storePageLink": "https://example.org/driftlane",
  "webClientId": "1234-abc.apps.example.com",
  "cloudUrl": "http://127.0.0.1:8080"
})";
    // LoadFromDataFolder takes no path, so the shared data folder is pointed at the scratch one
    // for this single call. It is reset before the first expectation, so a failing check cannot
    // leave it set for later tests.
    files::SetDataFolder(dir.Path());
    const SettingsValues v = BuildSettings::LoadFromDataFolder();
    files::SetDataFolder("");
    EXPECT_EQ(v.androidGameId, "5550001");
    EXPECT_EQ(v.iOSGameId, "5550002");
    EXPECT_FALSE(v.adsTestMode);
    EXPECT_EQ(v.storePageLink, "https://example.org/driftlane");
    EXPECT_EQ(v.webClientId, "1234-abc.apps.example.com");
    // The file does not name this setting, so it must still hold its default.
    EXPECT_EQ(v.leaderboardPlatform, "Android");
    EXPECT_EQ(v.cloudUrl, "http://127.0.0.1:8080");
}

TEST(BuildSettingsTest, BrokenSettingsAreReportedAndTheDefaultsUsed) {
    struct Case {
        const char* text;
        const char* logged;
    };
    const SettingsValues defaults;
    const Case cases[] = {
        {"{\n  \"webClientId\": \"x\",\n  \"iOSGameId\" \"y\"\n}", "malformed at line 3"},
        {"{\n  \"webClientId\": \"x\"", "malformed at line 2"},
        {"", "malformed at line 1"},
        {"[1, 2]", "does not hold an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        const SettingsValues v = BuildSettings::Parse(c.text, "settings.json");
        // In the first two texts webClientId was complete before the break, yet "x" must not come
        // through: a malformed file is dropped whole, not applied up to the error.
        EXPECT_EQ(v.webClientId, defaults.webClientId);
        EXPECT_EQ(v.iOSGameId, defaults.iOSGameId);
        EXPECT_TRUE(log.Contains(c.logged)) << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
}

// Found by the settings fuzz target: a number too large for a double threw past the reader and
// ended the game at start-up. The first input is the finding as it was, NUL bytes and all.
TEST(BuildSettingsTest, ANumberOutOfRangeIsReportedAndTheDefaultsUsed) {
    static constexpr char kFound[] = "[\n  888888e888>88\0012\001\000\000n641897";
    // The first view is given its length because one made from a plain pointer would end at the
    // first NUL. sizeof counts the array's closing NUL too, hence the minus one. The second text
    // is sound JSON apart from 1e999, which is beyond the largest double, about 1.8e308.
    const std::string_view texts[] = {
        std::string_view(kFound, sizeof kFound - 1),
        "{\"webClientId\": \"x\", \"adsTestMode\": 1e999}",
    };
    const SettingsValues defaults;
    for (const std::string_view text : texts) {
        LogCapture log;
        const SettingsValues v = BuildSettings::Parse(text, "settings.json");
        EXPECT_EQ(v.webClientId, defaults.webClientId);
        EXPECT_TRUE(log.Contains("settings.json holds a number out of range; using the defaults"));
    }
}

// Unlike a malformed file, a well-formed one is judged setting by setting. The platform comes
// after four refused values and is still taken, and the unknown key is logged without disturbing
// the others.
TEST(BuildSettingsTest, AValueOfTheWrongKindKeepsItsDefaultAlone) {
    LogCapture log;
    const SettingsValues v = BuildSettings::Parse(
        R"json({"adsTestMode": "no", "webClientId": 42, "storePageLink": "file:///etc/passwd",
            "cloudUrl": "javascript:alert(1)", "leaderboardPlatform": "iOS", "colour": 1})json",
        "settings.json");
    const SettingsValues defaults;
    EXPECT_TRUE(v.adsTestMode);
    EXPECT_EQ(v.webClientId, defaults.webClientId);
    EXPECT_EQ(v.storePageLink, defaults.storePageLink);
    EXPECT_EQ(v.cloudUrl, "");
    EXPECT_EQ(v.leaderboardPlatform, "iOS");
    EXPECT_TRUE(log.Contains("'adsTestMode' is not true or false"));
    EXPECT_TRUE(log.Contains("'webClientId' is not a text"));
    EXPECT_TRUE(log.Contains("'storePageLink' is not an http or https address"));
    EXPECT_TRUE(log.Contains("'cloudUrl' is not an http or https address"));
    EXPECT_TRUE(log.Contains("unknown setting 'colour'"));
}

} // namespace
} // namespace dl
