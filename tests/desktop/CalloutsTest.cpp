/*
 * Checks how changes in the on-screen labels become popups and a banner. LabelNumber reads a
 * label's text as a number, and Watch compares the labels with what it saw on the previous call,
 * posting rises to Feedback. The order of the Watch calls, with their run and dead flags, is
 * therefore part of each test.
 */
#include "app/desktop/Callouts.h"

#include <gtest/gtest.h>

#include "app/desktop/Feedback.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/TextLabel.h"

namespace dl::desktop {
namespace {

// Commas inside a number are skipped, and reading stops at any other character, so 40/50 gives 40.
// Text without digits and a number too large for 64 bits both give no value.
TEST(LabelNumber, ReadsTheFirstWholeNumberAsTheLabelsWriteIt) {
    const struct {
        const char* text;
        std::optional<std::int64_t> number;
    } cases[] = {{"+12", 12},
                 {"1,250", 1250},
                 {"40/50", 40},
                 {"8X", 8},
                 {"9.00 m/s", 9},
                 {"", {}},
                 {"GO", {}},
                 {"-3", -3},
                 {"12,", 12},
                 {"+0", 0},
                 {"99999999999999999999999", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(LabelNumber(c.text), c.number) << '"' << c.text << '"';
}

// Members are built in the order they are declared: the runtime has to exist before the labels are
// created in it, and callouts comes last because it takes their addresses.
class CalloutsTest : public ::testing::Test {
protected:
    TextLabel& Make(const char* name, const char* text) {
        SceneObject& o = rt.CreateObject(name);
        auto& l = o.AddComponent<TextLabel>();
        l.SetText(text);
        return l;
    }
    std::vector<std::string> Said(double at) const {
        std::vector<std::string> out;
        for (const Feedback::Popup& p : feedback.PopupsAt(at))
            out.push_back(p.text);
        return out;
    }

    Runtime rt;
    TextLabel& credits = Make("Credits", "0");
    TextLabel& coins = Make("Coins", "0");
    TextLabel& unbanked = Make("Unbanked", "+0");
    TextLabel& slow = Make("Slow", "0");
    TextLabel& shields = Make("Shields", "50/50");
    SceneObject& panel = rt.CreateObject("DeadPanel");
    Feedback feedback;
    Callouts callouts{{&credits, &coins, &unbanked, &slow, &shields, &panel}};
};

TEST_F(CalloutsTest, ARunsRisesAreSaidAndTheResetsBetweenRunsAreNot) {
    callouts.Watch(false, false, 0, 0.0, feedback);
    unbanked.SetText("+7"); // left over from the last run: a new run starts from here
    callouts.Watch(true, false, 0, 0.1, feedback);
    EXPECT_TRUE(Said(0.1).empty());
    // From the +7 seen at the start of the run to +9 is a rise of 2, not 9.
    unbanked.SetText("+9");
    slow.SetText("1");
    callouts.Watch(true, false, 0, 0.2, feedback);
    EXPECT_EQ(Said(0.2), (std::vector<std::string>{"+2 COINS", "+1 SLOW-DOWN"}));
    // A checkpoint: the purse empties into the banked labels, the shield refills.
    unbanked.SetText("+0");
    credits.SetText("1,240");
    coins.SetText("9");
    // The shield has to be seen low first: the refill is then a rise from 10 to 50, announced as
    // 40.
    shields.SetText("10/50");
    callouts.Watch(true, false, 0, 0.3, feedback);
    shields.SetText("50/50");
    callouts.Watch(true, false, 0, 0.4, feedback);
    // Popups from the previous call are still showing at 0.4, so the list is searched and not
    // compared as a whole.
    const auto said = Said(0.4);
    EXPECT_NE(std::find(said.begin(), said.end(), "+1,240 CREDITS BANKED"), said.end());
    EXPECT_NE(std::find(said.begin(), said.end(), "+9 COINS BANKED"), said.end());
    EXPECT_NE(std::find(said.begin(), said.end(), "+40 SHIELD"), said.end());
    // Back in the menu the labels go back to zero and the next run starts them again.
    credits.SetText("0");
    callouts.Watch(false, false, 0, 3.0, feedback);
    // A rise outside a run is not announced. By 3.1 the earlier popups have expired too, so the
    // list must be empty.
    credits.SetText("5");
    callouts.Watch(false, false, 0, 3.1, feedback);
    EXPECT_TRUE(Said(3.1).empty());
}

TEST_F(CalloutsTest, TheDeadMenuCelebratesOnlyABestBeatenInThisRun) {
    panel.AddComponent<ScreenRect>();
    callouts.Watch(true, false, 500, 0.0, feedback);
    callouts.Watch(true, true, 500, 1.0, feedback);
    EXPECT_FALSE(callouts.BannerNow()); // the best from before stands
    callouts.Watch(false, false, 500, 2.0, feedback);
    // The new run starts with a best of 500, the value the later 1250 is measured against.
    callouts.Watch(true, false, 500, 3.0, feedback);
    callouts.Watch(true, false, 1250, 4.0, feedback); // a checkpoint raised it
    EXPECT_FALSE(callouts.BannerNow());               // not dead yet
    callouts.Watch(true, true, 1250, 5.0, feedback);
    ASSERT_TRUE(callouts.BannerNow());
    EXPECT_EQ(callouts.BannerNow()->text, "NEW BEST  1,250");
    // Leaving the dead menu takes the banner down, though the best score stays at 1250.
    callouts.Watch(false, false, 1250, 6.0, feedback);
    EXPECT_FALSE(callouts.BannerNow());
}

} // namespace
} // namespace dl::desktop
