// The rewarded ad bonus against the embedded ads service: initialisation per platform, the
// load and the click binding, the outcomes of a showing, and the failure paths with the
// retry that waits longer after each failed load.
#include "social/RewardAdsButton.h"

#include "BonusFixture.h"
#include "platform/Application.h"
#include "platform/Button.h"
#include "services/AdsSimulator.h"
#include "social/AdsInitializer.h"

namespace dl::test {
namespace {

// A test scripts the simulator first where it needs to, then CreateAds() builds the components and
// the driver runs the frames in which initialisation, load and showing are answered. The wallet,
// the run state, the log and the simulator's request counters show what came of it.
class RewardAdsTest : public BonusTest {
protected:
    RewardAdsTest() { Ads::SetCurrent(&ads); }
    // The platform is a process-wide setting, so it is put back for the tests that follow.
    ~RewardAdsTest() override { Application::SetPlatform(PlatformKind::Desktop); }

    // The scene's two ad components; creating them starts the ads service.
    void CreateAds() {
        // The components start when this guard goes out of scope, by which time their fields are
        // filled; the game ID is already known to the service when CreateAds() returns.
        Runtime::Construction build(runtime);
        SceneObject& object = runtime.CreateObject("Ads");
        button = &runtime.CreateObject("ShowAd", &object).AddComponent<Button>();
        reward = &object.AddComponent<RewardAdsButton>();
        reward->GameFlow = flow;
        reward->_showAdButton = button;
        initializer = &object.AddComponent<AdsInitializer>();
        initializer->_androidGameId = "1234567";
        initializer->_iOsGameId = "7654321";
        initializer->rewardAdsButton = reward;
    }
    // Created, initialised and loaded.
    void CreateLoadedAds() {
        CreateAds();
        // Enough frames for two answers in a row, since the load is asked for after initialisation
        // has succeeded.
        driver.Run(6);
        ASSERT_TRUE(ads.IsLoaded("Rewarded_Android"));
    }

    AdsSimulator ads;
    Button* button = nullptr;
    RewardAdsButton* reward = nullptr;
    AdsInitializer* initializer = nullptr;
};

TEST_F(RewardAdsTest, InitialisesAndLoadsTheUnitOfThePlatform) {
    struct Case {
        PlatformKind platform;
        const char* gameId;
        const char* unit;
    };
    // Desktop has no unit of its own and uses the Android game ID and unit.
    for (const Case& c : {Case{PlatformKind::Android, "1234567", "Rewarded_Android"},
                          Case{PlatformKind::Desktop, "1234567", "Rewarded_Android"},
                          Case{PlatformKind::IPhone, "7654321", "Rewarded_iOS"}}) {
        SCOPED_TRACE(c.unit);
        Application::SetPlatform(c.platform);
        log.Clear();
        CreateAds();
        EXPECT_EQ(ads.GameId(), c.gameId);
        EXPECT_TRUE(ads.TestMode());
        EXPECT_TRUE(ads.PerPlacementLoading());
        EXPECT_FALSE(reward->init);
        driver.Run(6);
        EXPECT_TRUE(reward->init);
        EXPECT_EQ(reward->_adUnitId, c.unit);
        EXPECT_TRUE(ads.IsLoaded(c.unit));
        EXPECT_EQ(log.Count(std::string("Loading Ad: ") + c.unit), 1);
        EXPECT_EQ(log.Count(std::string("Ad Loaded: ") + c.unit), 1);
        // Takes the whole "Ads" object with its button and initializer, so the next platform
        // starts with one set of components.
        runtime.DestroyImmediate(reward->Owner());
    }
}

TEST_F(RewardAdsTest, ClickBeforeTheFirstLoadDoesNothing) {
    // With answers five frames late, initialisation is done by frame 7 but the load is not; five
    // more frames complete it.
    ads.SetLatencyFrames(5);
    CreateAds();
    driver.Run(7); // initialised, load under way
    ASSERT_TRUE(reward->init);
    button->Press();
    driver.Run(5);
    // The load has arrived by now, so this also shows that the early click was not kept for later.
    EXPECT_EQ(ads.ShowRequests(), 0);
    button->Press();
    EXPECT_EQ(ads.ShowRequests(), 1);
}

TEST_F(RewardAdsTest, OnlyAShowingWatchedToTheEndPaysTheBankedRunAgain) {
    using State = AdsShowCompletionState;
    struct Case {
        const char* name;
        std::optional<State> reported; // how the service reports it, without the player
        std::function<void(AdsSimulator&, HeadlessDriver&)> player;
        bool pays;
    };
    const auto wait = [](AdsSimulator&, HeadlessDriver& d) { d.Run(6); };
    // Playing time is in seconds: 16 are enough to reach the end, and skipping is refused at 3 but
    // allowed at 6.
    const Case cases[] = {
        {"watched to the end", std::nullopt, [](AdsSimulator&, HeadlessDriver& d) { d.RunFor(16); },
         true},
        {"reported completed", State::Completed, wait, true},
        {"skipped by the player", std::nullopt,
         [](AdsSimulator& a, HeadlessDriver& d) {
             d.RunFor(3);
             EXPECT_FALSE(a.Skip()); // not offered yet
             d.RunFor(3);
             EXPECT_TRUE(a.Skip());
             d.Run(3);
         },
         false},
        {"reported skipped", State::Skipped, wait, false},
        {"reported unknown", State::Unknown, wait, false},
        {"closed under the ad", std::nullopt,
         [](AdsSimulator& a, HeadlessDriver& d) {
             d.RunFor(2);
             a.Abandon();
             d.Run(3);
         },
         false},
    };
    CreateLoadedAds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A showing that did not pay leaves no ad loaded and none requested, so the next case has
        // to load one itself.
        if (!ads.IsLoaded("Rewarded_Android")) {
            reward->LoadAd();
            driver.Run(4);
        }
        Variables::Globals::premiumCurrency = 3;
        Variables::Globals::commonCurrency = 500;
        EndRunInDeadMenu();
        log.Clear();
        // Counted after any load made above, so the checks below see just the requests this
        // showing caused.
        const int loads = ads.LoadRequests();
        if (c.reported)
            ads.ScriptNextShow(*c.reported);
        ASSERT_TRUE(button->Press());
        c.player(ads, driver);
        EXPECT_FALSE(ads.CurrentShowing());
        if (c.pays) {
            // The unbanked 5 and 70 of the last stretch are not paid.
            ExpectWallet(3 + 40, 500 + 1200);
            EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
            EXPECT_TRUE(SaveFileExists());
            EXPECT_EQ(log.Count("I did it:40 1200"), 1);
            // The next ad is asked for at once, without the "Loading Ad: " line.
            EXPECT_EQ(ads.LoadRequests(), loads + 1);
            EXPECT_EQ(log.Count("Loading Ad: Rewarded_Android"), 0);
        } else {
            // Without a completed showing the dead run stays as it is, so the wallet, the save
            // file and the load counter must not move.
            ExpectWallet(3, 500);
            EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
            EXPECT_FALSE(SaveFileExists());
            EXPECT_EQ(ads.LoadRequests(), loads);
        }
        GameFlow::Globals::Reset();
    }
}

// The completion is reported by hand, without a showing. The run values are paid on top of the
// wallet in either state: 3 + 2 = 5 and 500 + 30 = 530.
TEST_F(RewardAdsTest, CompletionOutsideAStoppedRunStillPays) {
    CreateLoadedAds();
    for (const RunState state : {RunState::Menu, RunState::Playing}) {
        SCOPED_TRACE(state == RunState::Menu ? "menu" : "playing");
        GameFlow::Globals::gameIsRunning = state == RunState::Playing;
        ShipGlobals::runPremium = 2;
        ShipGlobals::runScore = 30;
        Variables::Globals::premiumCurrency = 3;
        Variables::Globals::commonCurrency = 500;
        reward->OnShowComplete("Rewarded_Android", AdsShowCompletionState::Completed);
        ExpectWallet(5, 530);
        // The stop is ignored: the run is where it was.
        EXPECT_EQ(GameFlow::CurrentRunState(), state);
    }
}

TEST_F(RewardAdsTest, CompletionOfAnotherUnitDoesNothing) {
    CreateLoadedAds();
    EndRunInDeadMenu();
    const int loads = ads.LoadRequests();
    // The report carries the ID of a different unit, so it must neither pay nor load, even though
    // it says completed.
    reward->OnShowComplete("Interstitial_Android", AdsShowCompletionState::Completed);
    ExpectWallet(3, 500);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
    EXPECT_EQ(ads.LoadRequests(), loads);
}

TEST_F(RewardAdsTest, FailedInitialisationSwitchesTheAdOff) {
    ads.ScriptInitializationFailure(AdsInitializationError::AdBlockerDetected, "blocked");
    CreateAds();
    driver.Run(6);
    EXPECT_FALSE(reward->init);
    EXPECT_EQ(log.Count("Yeah, ads Failed to init!"), 1);
    EXPECT_EQ(log.Count("AdBlockerDetected - blocked"), 1);
    log.Clear();
    // Each entry point is called directly, because after a failed initialisation the load, the
    // showing and both failure reports must do nothing, not even log.
    reward->LoadAd();
    reward->ShowAd();
    reward->OnAdFailedToLoad("Rewarded_Android", AdsLoadError::NoFill, "none");
    reward->OnShowFailure("Rewarded_Android", AdsShowError::NotReady, "none");
    // A frame is a tenth of a second here, so this is 10 seconds, well past the first retry wait
    // of 1 second; a retry that had been scheduled would show up.
    driver.Run(100);
    EXPECT_EQ(ads.LoadRequests(), 0);
    EXPECT_EQ(ads.ShowRequests(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RewardAdsTest, FailedLoadsAreRetriedForeverWithAGrowingWait) {
    ads.FailAllLoads(AdsLoadError::NoFill);
    // The shortest delay, so the measured gaps are almost entirely the retry wait.
    ads.SetLatencyFrames(1);
    CreateAds();
    // When each load was asked for, in real seconds; never two in one frame.
    std::vector<double> loadTimes;
    for (int frame = 0; frame < 4000; ++frame) { // 400 s
        const int before = ads.LoadRequests();
        driver.Step();
        ASSERT_LE(ads.LoadRequests() - before, 1) << "at frame " << frame;
        if (ads.LoadRequests() > before)
            loadTimes.push_back(runtime.RealTime());
    }
    // The waits 1, 2, 4, 8, 16 and 32 add up to 63 seconds, and five more of 60 reach 363, so
    // about 12 loads fit into the 400 seconds.
    ASSERT_GE(loadTimes.size(), 10u);
    EXPECT_EQ(log.Count("Error loading Ad Unit Rewarded_Android: NoFill - no ad available"),
              static_cast<int>(loadTimes.size()));
    // Waits of 1, 2, 4, ... seconds (plus the frame or two of the answer), then 60 each.
    double expected = RewardAdsButton::kFirstRetrySeconds;
    for (std::size_t i = 1; i < loadTimes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(loadTimes[i] - loadTimes[i - 1], expected, 0.35);
        // After 32 the doubling gives 64, which is capped at 60. The conversion to double is
        // needed because std::min wants both arguments of one type.
        expected = std::min(expected * 2, double{RewardAdsButton::kMaxRetrySeconds});
    }
    EXPECT_FLOAT_EQ(reward->RetryDelay(), RewardAdsButton::kMaxRetrySeconds);

    // The service comes back: the next retry loads, binds the button and the wait starts over.
    ads.FailAllLoads(std::nullopt);
    // One second more than the longest wait, so a retry falls into this stretch wherever in its
    // wait the loop above ended.
    driver.RunFor(61);
    EXPECT_TRUE(ads.IsLoaded("Rewarded_Android"));
    EXPECT_FLOAT_EQ(reward->RetryDelay(), RewardAdsButton::kFirstRetrySeconds);
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(ads.ShowRequests(), 1);
}

// A showing that fails asks for a new ad at once, whereas one that was skipped or closed does not.
TEST_F(RewardAdsTest, ShowFailureLoadsAgain) {
    CreateLoadedAds();
    ads.ScriptNextShowFailure(AdsShowError::VideoPlayerError, "broken");
    const int loads = ads.LoadRequests();
    button->Press();
    driver.Run(3);
    EXPECT_EQ(log.Count("Error showing Ad Unit Rewarded_Android: VideoPlayerError - broken"), 1);
    EXPECT_EQ(ads.LoadRequests(), loads + 1);
}

TEST_F(RewardAdsTest, EveryLoadedReportKeepsOneBindingAndDestroyRemovesIt) {
    CreateLoadedAds();
    // Loads a second time without a showing in between. If each report added a listener there
    // would be two, and one click would ask for two showings.
    reward->LoadAd();
    driver.Run(4);
    EXPECT_EQ(log.Count("Ad Loaded: Rewarded_Android"), 2);
    EXPECT_EQ(button->onClick.ListenerCount(), 1u);
    // Destroys the component alone; the button lives on, so its listeners can still be counted.
    runtime.Destroy(*reward);
    driver.Step();
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
}

} // namespace
} // namespace dl::test
