// The embedded ads service: outcomes a frame or more after the request, the full-screen ad
// with its countdown and skip button, the show failures, and listeners that went away.
#include "services/AdsSimulator.h"

#include <gtest/gtest.h>

#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {
namespace {

// Writes down every callback it hears.
struct Ear : Component, AdsInitializationListener, AdsLoadListener, AdsShowListener {
    // One line of text per callback in the order of arrival, such as "load failed Rewarded
    // Timeout", so a single comparison covers order, unit and outcome.
    std::vector<std::string> heard;
    void OnInitializationComplete() override { heard.push_back("init"); }
    void OnInitializationFailed(AdsInitializationError e, std::string_view m) override {
        heard.push_back("init failed " + std::string(ToString(e)) + " " + std::string(m));
    }
    void OnAdLoaded(std::string_view u) override { heard.push_back("loaded " + std::string(u)); }
    // The message is left out of the line, so the tests depend on the error code and not on its
    // wording. Only the initialisation failure keeps its text.
    void OnAdFailedToLoad(std::string_view u, AdsLoadError e, std::string_view) override {
        heard.push_back("load failed " + std::string(u) + " " + std::string(ToString(e)));
    }
    void OnShowFailure(std::string_view u, AdsShowError e, std::string_view) override {
        heard.push_back("show failed " + std::string(u) + " " + std::string(ToString(e)));
    }
    void OnShowStart(std::string_view u) override { heard.push_back("start " + std::string(u)); }
    void OnShowClick(std::string_view u) override { heard.push_back("click " + std::string(u)); }
    void OnShowComplete(std::string_view u, AdsShowCompletionState s) override {
        heard.push_back("complete " + std::string(u) + " " + std::string(ToString(s)));
    }
};

class AdsSimulatorTest : public ::testing::Test {
protected:
    // The listener is a component on a scene object, which lets a test take it away by destroying
    // that object.
    AdsSimulatorTest() { ear = &runtime.CreateObject("Ear").AddComponent<Ear>(); }
    // Brings the service to the point where the unit can be shown, giving each of the two requests
    // two frames to be answered. What was heard so far is cleared, so a test compares only what
    // its own calls cause.
    void InitAndLoad(const char* unit = "Rewarded") {
        ads.Initialize("game", true, true, *ear);
        driver.Run(2);
        ads.Load(unit, *ear);
        driver.Run(2);
        ASSERT_TRUE(ads.IsLoaded(unit));
        ear->heard.clear();
    }
    std::vector<std::string> Heard() const { return ear->heard; }

    Runtime runtime;
    // A step is half a second, so Run(2) advances the ad clock by one second.
    HeadlessDriver driver{runtime, 0.5f};
    LogCapture log;
    AdsSimulator ads;
    Ear* ear = nullptr;
};

TEST_F(AdsSimulatorTest, OutcomesArriveFramesLaterNeverInsideTheCall) {
    // With three frames of latency, two frames must stay silent and the third brings both answers.
    ads.SetLatencyFrames(3);
    ads.Initialize("game", false, true, *ear);
    ads.Load("Rewarded", *ear); // before initialisation has finished
    EXPECT_TRUE(Heard().empty());
    driver.Run(2);
    EXPECT_TRUE(Heard().empty());
    driver.Step();
    // The load was asked for before initialisation had finished, so it fails although
    // initialisation succeeds in that same frame. The answers keep the order of the requests.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"init", "load failed Rewarded InitializeFailed"}));
    EXPECT_TRUE(ads.IsInitialized());

    // The script applies to one load only: of the two identical requests the first times out and
    // the second succeeds. With two lines heard earlier, they land at index 2 and 3.
    ads.ScriptNextLoadFailure(AdsLoadError::Timeout, "slow");
    ads.Load("Rewarded", *ear);
    ads.Load("Rewarded", *ear);
    driver.Run(3);
    EXPECT_EQ(Heard().back(), "loaded Rewarded");
    EXPECT_EQ(Heard().at(2), "load failed Rewarded Timeout");
}

TEST_F(AdsSimulatorTest, InitialisationCanFail) {
    // This failure is also used once. The second attempt fails for a reason of its own, the empty
    // game id.
    ads.ScriptInitializationFailure(AdsInitializationError::InternalError, "down");
    ads.Initialize("game", true, true, *ear);
    driver.Run(2);
    ads.Initialize("", true, true, *ear);
    driver.Run(2);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"init failed InternalError down",
                                                 "init failed InvalidArgument no game id"}));
    EXPECT_FALSE(ads.IsInitialized());
}

TEST_F(AdsSimulatorTest, TheAdCountsDownOffersSkipAndCompletes) {
    // The ad lasts 4 seconds and can be skipped after 2.
    ads.SetAdLength(4, 2);
    InitAndLoad();
    ads.Show("Rewarded", *ear);
    ASSERT_TRUE(ads.CurrentShowing());
    EXPECT_EQ(ads.CurrentShowing()->unitId, "Rewarded");
    EXPECT_TRUE(ads.CurrentShowing()->testAd);
    EXPECT_FLOAT_EQ(ads.CurrentShowing()->secondsLeft, 4);
    // Two of the three frames pass before the ad starts and the third takes off half a second,
    // which leaves 3.5 of the 4 seconds.
    driver.Run(3); // started, then 0.5 s shown
    EXPECT_EQ(Heard(), std::vector<std::string>{"start Rewarded"});
    EXPECT_FLOAT_EQ(ads.CurrentShowing()->secondsLeft, 3.5f);
    EXPECT_FALSE(ads.CurrentShowing()->skipAvailable);
    ads.Click();
    // Three more frames take 1.5 seconds off 3.5. That leaves 2 with 2 shown, exactly the point
    // where skipping becomes available.
    driver.Run(3);
    EXPECT_TRUE(ads.CurrentShowing()->skipAvailable);
    EXPECT_FLOAT_EQ(ads.CurrentShowing()->secondsLeft, 2);
    // The remaining 2 seconds need four frames; the fifth leaves room for the completion to be
    // delivered.
    driver.Run(5);
    EXPECT_FALSE(ads.CurrentShowing());
    EXPECT_EQ(Heard(), (std::vector<std::string>{"start Rewarded", "click Rewarded",
                                                 "complete Rewarded Completed"}));
    // A shown ad is used up.
    EXPECT_FALSE(ads.IsLoaded("Rewarded"));
}

TEST_F(AdsSimulatorTest, ShowFailures) {
    // Shown before initialisation. Whatever the listener hears of it is wiped by InitAndLoad, so
    // this only proves that the early call does not upset the later ones.
    ads.Show("Rewarded", *ear);
    driver.Run(2);
    InitAndLoad();
    // This unit was never loaded. The three requests made in one frame are answered in the order
    // they were made.
    ads.Show("Other", *ear);
    ads.Show("Rewarded", *ear);
    ads.Show("Rewarded", *ear); // while the first is on screen
    driver.Run(2);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"show failed Other NotReady", "start Rewarded",
                                                 "show failed Rewarded AlreadyShowing"}));
    EXPECT_FALSE(ads.Skip()); // skipping is not offered yet
    // Ends the ad without a skip or a full run, which is reported as Unknown a frame later.
    ads.Abandon();
    driver.Step();
    EXPECT_EQ(Heard().back(), "complete Rewarded Unknown");
    ads.ScriptNextShowFailure(AdsShowError::NoConnection, "offline");
    ads.Show("Rewarded", *ear);
    driver.Run(2);
    EXPECT_EQ(Heard().back(), "show failed Rewarded NoConnection");
}

TEST_F(AdsSimulatorTest, AListenerThatWentAwayIsSkipped) {
    InitAndLoad();
    ads.Show("Rewarded", *ear);
    ads.Load("Rewarded", *ear);
    // The show and the load are both still unanswered at this point. From here on ear dangles, so
    // neither it nor Heard() may be used again.
    runtime.DestroyImmediate(ear->Owner());
    driver.RunFor(20);
    // The ad has to run out and leave the screen even with nobody listening.
    EXPECT_FALSE(ads.CurrentShowing());
}

} // namespace
} // namespace dl
