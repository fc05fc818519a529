// The display driver: the refresh of the wallet, the in-run block and the dead menu, the
// safe-area fit, the start-up cover, the back key and the guarded trigger calls.
#include "UIDriverFixture.h"
#include "common/RunStates.h"

#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "presentation/DefaultSelectedButton.h"
#include "progression/Variables.h"

namespace dl {
namespace {

using Flow = GameFlow::Globals;
using Ship = ShipGlobals;
using Shown = UIDriver::Globals;
using testing::UIDriverFixture;

class UIDriverTest : public UIDriverFixture {};

TEST_F(UIDriverTest, InRunCountersCloseASixthOfTheGapAtThirtyRefreshesASecond) {
    frames.Step();
    StartRun();
    Ship::runPremium = 60;
    Ship::tmpPremium = 120;
    Ship::runScore = 600;
    Ship::tmpScore = 30;
    Refresh(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(Shown::premiumLerp, 10);
    EXPECT_EQ(Text(ui->premiumIGText), "10");
    EXPECT_EQ(Text(ui->premiumUnsaveIGText), "+20");
    EXPECT_EQ(Text(ui->commonIGText), "100");
    EXPECT_EQ(Text(ui->commonUnsaveIGText), "+5");
    Refresh(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(Shown::premiumLerp, 10 + 50.0f / 6);
    EXPECT_EQ(Text(ui->premiumIGText), "18"); // 18.33
    // A long pass (0.2 s or more) lands on the targets.
    Refresh(0.2f);
    EXPECT_EQ(Text(ui->premiumIGText), "60");
    EXPECT_EQ(Text(ui->commonUnsaveIGText), "+30");
}

TEST_F(UIDriverTest, CountersShowHalvesRoundedToEven) {
    frames.Step();
    StartRun();
    const struct {
        float shown;
        const char* text;
    } cases[] = {{2.5f, "2"}, {3.5f, "4"}, {2.51f, "3"}, {0.5f, "0"}, {1.5f, "2"}};
    for (const auto& c : cases) {
        Shown::premiumLerp = c.shown;
        Ship::runPremium = 0;
        Refresh(0); // a frozen pass: the shown value stays where it is
        EXPECT_EQ(Text(ui->premiumIGText), c.text) << c.shown;
    }
}

// The counters skip a rebuild when the shown number stays: walking values that round alike
// or apart, a counter must always read what a fresh text of its value reads.
TEST_F(UIDriverTest, ACounterAlwaysReadsItsValueWhateverItSkips) {
    frames.Step();
    StartRun();
    const float values[] = {0.4f,        -0.4f,      -0.0f,      0.5f,       1.5f,
                            2.5f,        2.4999999f, 2.5000002f, -2.5f,      -3.5f,
                            4194303.5f,  4194304.5f, 4194305.5f, 8388607.5f, 8388608.0f,
                            16777216.0f, 1e10f,      -1e10f,     3.0f,       3.4f};
    for (const float v : values) {
        Shown::premiumLerp = v;
        Ship::runPremium = 0;
        Refresh(0); // a frozen pass: the shown value stays where it is
        LabelText fresh;
        EXPECT_EQ(Text(ui->premiumIGText), fresh.AppendRounded(v).View()) << v;
    }
}

TEST_F(UIDriverTest, ValuesBarsAndSpeed) {
    frames.Step();
    StartRun();
    Ship::shields = 25;
    Ship::slowdownCount = 2;
    ScoreGlobals::combo = 1.5f;
    GameSpeed::Globals::smoothedSpeed = 8;
    Refresh(0.2f);
    EXPECT_EQ(Text(ui->healthText), "10/10");
    EXPECT_EQ(Text(ui->shieldsText), "25/50");
    EXPECT_FLOAT_EQ(healthBar->Value(), 200);
    EXPECT_FLOAT_EQ(shieldBar->Value(), 200);
    EXPECT_EQ(Text(ui->comboText), "1.5X");
    EXPECT_EQ(Text(ui->speedText), "8.00 m/s");
    EXPECT_EQ(Text(ui->slowText), "2");

    Ship::health = 7.5f;
    GameSpeed::Globals::smoothedSpeed = 12.345f;
    Refresh(0.2f);
    EXPECT_EQ(Text(ui->healthText), "7.5/10");
    EXPECT_FLOAT_EQ(healthBar->Value(), 150);
    EXPECT_EQ(Text(ui->speedText), "12.35 m/s");

    // The player's locale decides the separator of both formats.
    NumberFormat::SetDecimalSeparator(',');
    Refresh(0.2f);
    EXPECT_EQ(Text(ui->healthText), "7,5/10");
    EXPECT_EQ(Text(ui->speedText), "12,35 m/s");
    EXPECT_EQ(Text(ui->comboText), "1,5X");
}

// A label is rebuilt only when what it shows would change, yet never keeps a stale text: a
// new value, a new separator or a text written by someone else all reach it.
TEST_F(UIDriverTest, ALabelIsRewrittenOnlyWhenItsTextWouldChange) {
    frames.Step();
    StartRun();
    GameSpeed::Globals::smoothedSpeed = 8;
    Refresh(0.2f);
    TextLabel& speed = *ui->speedText;
    ASSERT_EQ(speed.Text(), "8.00 m/s");
    const struct {
        const char* change;
        void (*apply)(TextLabel& label);
        bool rewritten;
        const char* text;
    } cases[] = {
        {"nothing", [](TextLabel&) {}, false, "8.00 m/s"},
        {"the same digits", [](TextLabel&) { GameSpeed::Globals::smoothedSpeed = 8.001f; }, false,
         "8.00 m/s"},
        {"new digits", [](TextLabel&) { GameSpeed::Globals::smoothedSpeed = 8.006f; }, true,
         "8.01 m/s"},
        {"the separator", [](TextLabel&) { NumberFormat::SetDecimalSeparator(','); }, true,
         "8,01 m/s"},
        {"another writer", [](TextLabel& l) { l.SetText("tampered"); }, true, "8,01 m/s"},
    };
    for (const auto& c : cases) {
        c.apply(speed);
        const std::uint64_t before = speed.Revision();
        Refresh(0.2f);
        EXPECT_EQ(speed.Text(), c.text) << c.change;
        EXPECT_EQ(speed.Revision() != before, c.rewritten) << c.change;
    }
}

TEST_F(UIDriverTest, RunStartsFromZeroAndOnlyARunShowsTheInRunBlock) {
    frames.Step();
    Variables::Globals::premiumCurrency = 42;
    Variables::Globals::commonCurrency = 1234567;
    Refresh(0.2f);
    EXPECT_EQ(Text(ui->premiumText), "42");
    EXPECT_EQ(Text(ui->commonText), "1234567");
    EXPECT_EQ(Text(ui->healthText), "");    // no run
    EXPECT_EQ(Text(ui->comboTextDead), ""); // not dead
    StartRun();
    Refresh(1.0f / 30.0f); // the bars rise from 0
    EXPECT_FLOAT_EQ(Shown::healthLerp, 10.0f / 6);
    EXPECT_FLOAT_EQ(healthBar->Value(), 33); // 33.33
}

TEST_F(UIDriverTest, DeadMenuShowsTheRunAndTheResumeButtonFollowsThePrice) {
    frames.Step();
    StartRun();
    Flow::dead = Flow::gameIsPaused = true;
    ScoreGlobals::combo = 3.9f;
    Ship::runScore = 1500;
    Ship::runPremium = 7;
    Ship::tmpScore = 80;
    Ship::tmpPremium = 2;
    flow->respawnCouter = 2; // the third resume: 5
    Shown::scoreLerp = 100;
    const struct {
        std::int64_t premium;
        bool interactable;
    } cases[] = {{4, false}, {5, true}, {6, true}, {0, false}};
    for (const auto& c : cases) {
        Variables::Globals::premiumCurrency = c.premium;
        Refresh(0); // the game is frozen
        EXPECT_EQ(resume->interactable, c.interactable) << c.premium;
    }
    EXPECT_EQ(Text(ui->resumePriceTextDead), "5");
    EXPECT_EQ(Text(ui->comboTextDead), "3X");
    EXPECT_EQ(Text(ui->commonTextDead), "1500");
    EXPECT_EQ(Text(ui->premiumTextDead), "7");
    EXPECT_EQ(Text(ui->commonUnsaveTextDead), "+80");
    EXPECT_EQ(Text(ui->premiumUnsaveTextDead), "+2");
    // Both blocks run, but the smoothed values stand still while time is stopped.
    EXPECT_EQ(Text(ui->commonIGText), "100");
    EXPECT_FLOAT_EQ(Shown::scoreLerp, 100);
}

TEST_F(UIDriverTest, FrozenFramesFreezeTheCountersThroughTheScheduler) {
    rt.CreateObject("Scheduler").AddComponent<UpdateManager>();
    StartRun();
    Ship::runScore = 900;
    frames.Run(2);
    const float moving = Shown::scoreLerp;
    EXPECT_GT(moving, 0);
    Time::SetTimeScale(0);
    frames.Run(2); // the first frozen pass still covers the last moving frame
    const float frozen = Shown::scoreLerp;
    EXPECT_GT(frozen, moving);
    frames.Run(20);
    EXPECT_FLOAT_EQ(Shown::scoreLerp, frozen);
    Time::SetTimeScale(1);
    frames.RunFor(2);
    EXPECT_EQ(Text(ui->commonIGText), "900");
}

TEST_F(UIDriverTest, SafeAreaFitAndUpgradeListReset) {
    frames.Step();
    EXPECT_EQ(center->OffsetMax(), (Vec2{0, -160}));
    EXPECT_EQ(center->OffsetMin(), (Vec2{0, 100}));
    EXPECT_EQ(notch->sizeDelta, (Vec2{0, 160}));
    EXPECT_EQ(scroll->anchoredPosition, (Vec2{0, 0}));
    EXPECT_TRUE(UpdateManager::IsRegistered(ui, UpdateManager::UpdateMode::BucketA));
}

TEST_F(UIDriverTest, YellowCoverLiftsOnRealTimeAfterTenFrames) {
    EXPECT_TRUE(yellow->ActiveSelf()); // from creation on
    Time::SetTimeScale(0);             // the cover does not care
    frames.Run(10);
    EXPECT_TRUE(yellow->ActiveSelf());
    EXPECT_FLOAT_EQ(yellowImage->color.a, 1);
    frames.RunFor(0.1f);
    EXPECT_GT(yellowImage->color.a, 0.3f);
    EXPECT_LT(yellowImage->color.a, 0.7f);
    frames.RunFor(0.15f);
    EXPECT_FLOAT_EQ(yellowImage->color.a, 0);
    EXPECT_TRUE(yellow->ActiveSelf()); // held until 0.4 s
    frames.RunFor(0.17f);
    EXPECT_FALSE(yellow->ActiveSelf());
}

TEST_F(UIDriverTest, BackKeyPausesOnlyWhilePlaying) {
    frames.Step();
    for (RunState state : testing::kRunStates) {
        SCOPED_TRACE(RunStateName(state));
        testing::SetRunState(state);
        menu->ResetTrigger(MenuNames::Back);
        Time::SetTimeScale(1);
        frames.PressKey(Key::Escape);
        frames.Step();
        const bool pauses = state == RunState::Playing;
        EXPECT_EQ(Time::TimeScale(), pauses ? 0 : 1);
        EXPECT_EQ(GameFlow::CurrentRunState(), pauses ? RunState::Paused : state);
        EXPECT_EQ(menu->IsTriggerSet(MenuNames::Back), !pauses);
    }
}

TEST_F(UIDriverTest, TriggersAreIgnoredWhileTheMenuChangesScreens) {
    frames.Step();
    EXPECT_TRUE(ui->SetTriggerWithReturn("OpenShip"));
    frames.Step(); // the change to the shop starts and runs for 0.5 s
    ASSERT_TRUE(menu->IsInTransition(0));
    EXPECT_FALSE(ui->SetTriggerWithReturn(MenuNames::Back));
    frames.PressKey(Key::Escape); // the back key goes through the same guard
    frames.Step();
    EXPECT_FALSE(menu->IsTriggerSet(MenuNames::Back));
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    frames.RunFor(0.6f);
    EXPECT_EQ(menu->CurrentStateName(0), MenuNames::ShipMenuState);
    ui->SetTrigger(MenuNames::Back);
    EXPECT_TRUE(menu->IsTriggerSet(MenuNames::Back));
    ui->UIAnimator = nullptr; // no machine: nothing to fire, nothing fails
    EXPECT_FALSE(ui->SetTriggerWithReturn(MenuNames::Back));
}

TEST_F(UIDriverTest, SelectDefaultButtonPicksTheFirstActiveMarker) {
    frames.Step();
    SceneObject& hidden = rt.CreateObject("HiddenDefault");
    hidden.AddComponent<Button>();
    hidden.AddComponent<DefaultSelectedButton>();
    hidden.SetActive(false);
    SceneObject& shown = rt.CreateObject("Default");
    shown.AddComponent<Button>();
    shown.AddComponent<DefaultSelectedButton>();
    SceneObject& other = rt.CreateObject("Other");
    other.AddComponent<Button>();

    LogCapture log;
    ui->SelectDefaultButton(); // nothing selected
    EXPECT_EQ(events->Selected(), &shown);
    events->SetSelected(&other);
    ui->SelectDefaultButton(); // an active selection stays
    EXPECT_EQ(events->Selected(), &other);
    other.SetActive(false);
    ui->SelectDefaultButton(); // the selection went inactive
    EXPECT_EQ(events->Selected(), &shown);
    EXPECT_EQ(log.Count("Select Default Button"), 3);

    shown.SetActive(false);
    events->SetSelected(nullptr);
    ui->SelectDefaultButton(); // no active marker: nothing to select
    EXPECT_EQ(events->Selected(), nullptr);
}

TEST_F(UIDriverTest, OpenURLInBrowserPassesOnlyWebAddressesAsOneArgument) {
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    UIDriver::OpenURLInBrowser("https://example.org/p?a=1&b=$(id);x=`y`|z");
    UIDriver::OpenURLInBrowser("http://example.org");
    UIDriver::OpenURLInBrowser("file:///etc/passwd");
    UIDriver::OpenURLInBrowser("javascript:alert(1)");
    UIDriver::OpenURLInBrowser("https://example.org/ $(reboot)");
    UIDriver::OpenURLInBrowser("");
    Application::SetUrlOpener({});
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/p?a=1&b=$(id);x=`y`|z",
                                                "http://example.org"}));
}

TEST_F(UIDriverTest, DestroyedDriverLeavesTheScheduler) {
    frames.Step();
    rt.Destroy(*ui);
    frames.Step();
    EXPECT_FALSE(UpdateManager::IsRegistered(ui, UpdateManager::UpdateMode::BucketA));
    Refresh(0.1f); // nothing dangles
}

} // namespace
} // namespace dl
