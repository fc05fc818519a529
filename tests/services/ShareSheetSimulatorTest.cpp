// The embedded share sheet: the player's three ways out of it, scripted results, one sheet at
// a time, and results that arrive in a later frame.
#include "services/ShareSheetSimulator.h"

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

// Drives the share sheet as a player would and records what its callers hear. A share either opens
// the sheet, uses up a scripted result or is refused because another sheet is open; the completion
// then arrives with a later frame, so tests step the driver before looking at the record.
class ShareSheetTest : public ::testing::Test {
protected:
    // The clipboard belongs to the application, not to the fixture, so it is emptied for the tests
    // that follow.
    ~ShareSheetTest() override { Application::SetClipboard(""); }
    ShareCompletion Record() {
        return [this](ShareResult r, const std::string& target) {
            // The space is added even when there is no target, hence expected texts such as
            // "Shared ".
            heard.push_back(std::string(ToString(r)) + " " + target);
        };
    }
    Runtime runtime;
    HeadlessDriver driver{runtime};
    LogCapture log;
    ShareSheetSimulator sheet;
    std::vector<std::string> heard;
};

TEST_F(ShareSheetTest, ThePlayerCopiesPicksAnAppOrCancels) {
    struct Case {
        const char* name;
        std::function<void(ShareSheetSimulator&)> player;
        const char* heard;
        bool copied;
    };
    const Case cases[] = {
        {"copy", [](ShareSheetSimulator& s) { s.CopyToClipboard(); }, "Shared ", true},
        {"app", [](ShareSheetSimulator& s) { s.ShareTo("com.whatsapp"); }, "Shared com.whatsapp",
         false},
        {"cancel", [](ShareSheetSimulator& s) { s.Cancel(); }, "NotShared ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // Emptied for each case, so text copied by an earlier one cannot pass for this one's.
        Application::SetClipboard("");
        sheet.Share("Beat my score: 5! link", Record());
        ASSERT_TRUE(sheet.IsOpen());
        EXPECT_EQ(sheet.OpenText(), "Beat my score: 5! link");
        c.player(sheet);
        EXPECT_FALSE(sheet.IsOpen());
        EXPECT_TRUE(heard.empty()); // not from inside the player's action
        driver.Step();
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_EQ(Application::Clipboard(), c.copied ? "Beat my score: 5! link" : "");
    }
}

TEST_F(ShareSheetTest, ScriptedResultsAndOneSheetAtATime) {
    sheet.ScriptNextResult(ShareResult::Unknown, "com.hammerandchisel.discord.Share");
    sheet.Share("a", Record());
    // The scripted result answers this share, so no sheet opens and "b" finds the place free.
    EXPECT_FALSE(sheet.IsOpen());
    sheet.Share("b", Record());
    sheet.Share("c", Record()); // refused: "b" is still open
    driver.Step();
    // Both answers come in the same frame, in the order of the calls; "b" has none while its sheet
    // stays open.
    EXPECT_EQ(heard, (std::vector<std::string>{"Unknown com.hammerandchisel.discord.Share",
                                               "NotShared "}));
    EXPECT_TRUE(sheet.IsOpen());
    EXPECT_EQ(sheet.OpenText(), "b");
    // The scripted and the refused share count as requests too.
    EXPECT_EQ(sheet.ShareRequests(), 3);
}

} // namespace
} // namespace dl
