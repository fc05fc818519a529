/*
 * Builds HUD frames from a model of plain values and looks for the texts and click targets they
 * hold in each run state. BuildHud turns a HudModel and a picture size into a HudFrame, and
 * ReadHud fills such a model from the live scene. The first fixture tests the drawing half with a
 * hand-made model, the second the reading half against a running game, so a failure points to one
 * side. Coordinates are pixels with y growing upward.
 */
#include "app/desktop/Hud.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SceneFixture.h"
#include "app/desktop/Font.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/TextLabel.h"
#include "presentation/NumberFormat.h"
#include "progression/Variables.h"
#include "core/ShipGlobals.h"

namespace dl::desktop {
namespace {

constexpr float kW = 1280, kH = 720;

// The baseline that tests alter one field at a time. Banked and temporary amounts differ so that
// their sums can be told apart: score 120 + 7 shows as 127, coins 2 + 1 as 3.
HudModel Playing() {
    HudModel m;
    m.state = RunState::Playing;
    m.speed = 8;
    m.runScore = 120;
    m.tmpScore = 7;
    m.runPremium = 2;
    m.tmpPremium = 1;
    m.combo = 12;
    m.health = 7.5f;
    m.maxHealth = 10;
    m.shields = 25;
    m.maxShield = 50;
    m.slowdowns = 2;
    m.common = 1000;
    m.premium = 4;
    m.best = 300;
    m.pauseButton = {40, 100, 200, 150};
    m.slowButton = {1040, 100, 200, 150};
    return m;
}

bool HasTarget(const HudFrame& f, Action a) {
    return std::any_of(f.targets.begin(), f.targets.end(),
                       [&](const ClickTarget& t) { return t.action == a; });
}

// The decimal separator is global state, so it is pinned to a point before each test, for texts
// such as 7.5/10, and reset afterwards.
class Hud : public ::testing::Test {
protected:
    Hud() { NumberFormat::SetDecimalSeparator('.'); }
    ~Hud() override { NumberFormat::Reset(); }
    // Tests build into this frame several times, which relies on BuildHud replacing the earlier
    // content. The dead menu test would otherwise still find its "you have" line after the second
    // build.
    HudFrame frame;
};

TEST_F(Hud, TheRunShowsItsCountersBarsAndWallet) {
    BuildHud(Playing(), kW, kH, frame);
    for (const char* text :
         {"8.00 m/s", "SCORE 127", "COINS 3", "COMBO 12X", "HULL 7.5/10", "SHIELD 25/50",
          "SLOW-DOWNS 2", "1000 COMMON", "4 PREMIUM", "BEST 300"})
        EXPECT_NE(frame.Find(text), nullptr) << text;
    EXPECT_NE(frame.Find(KeysLine()), nullptr);
    // The scene's two buttons take clicks while the run plays.
    ASSERT_TRUE(HasTarget(frame, Action::Pause));
    ASSERT_TRUE(HasTarget(frame, Action::SlowDown));
    // Also pins the order: the pause button's rectangle is the first target.
    EXPECT_EQ(frame.targets[0].rect, (Rect{40, 100, 200, 150}));
    EXPECT_FALSE(HasTarget(frame, Action::Start));
}

TEST_F(Hud, EveryTextStaysInsideThePicture) {
    for (RunState s :
         {RunState::Menu, RunState::Playing, RunState::Paused, RunState::Dead, RunState::Resuming})
        for (auto [w, h] : {std::pair{1280.0f, 720.0f}, {640.0f, 480.0f}, {1920.0f, 1080.0f}}) {
            HudModel m = Playing();
            m.state = s;
            m.resumePrice = 20;
            // Keeps the 40 pixel margin at each width: a 200 wide button at 640 - 240 = 400 ends
            // at 600.
            m.slowButton.x = w - 240; // the scene lays it out from the right edge
            BuildHud(m, w, h, frame);
            for (const HudText& t : frame.texts) {
                EXPECT_GE(t.x, 0) << t.text << " at " << w;
                EXPECT_LE(t.x + font::TextWidth(t.text, t.scale), w) << t.text << " at " << w;
                EXPECT_GE(t.y, 0) << t.text;
                EXPECT_LE(t.y + font::kRows * t.scale, h) << t.text;
            }
        }
}

TEST_F(Hud, TheMenuOffersStartAndThePauseMenuResumeAndEnd) {
    HudModel m = Playing();
    m.state = RunState::Menu;
    BuildHud(m, kW, kH, frame);
    EXPECT_TRUE(HasTarget(frame, Action::Start));
    EXPECT_NE(frame.Find("START"), nullptr);
    // Find also matches part of a text, so the bare word rules out the whole counter whatever its
    // number.
    EXPECT_EQ(frame.Find("SCORE"), nullptr); // no run, no run counters
    EXPECT_NE(frame.Find("BEST 300"), nullptr);

    m.state = RunState::Paused;
    BuildHud(m, kW, kH, frame);
    EXPECT_NE(frame.Find("PAUSED"), nullptr);
    EXPECT_TRUE(HasTarget(frame, Action::Resume));
    EXPECT_TRUE(HasTarget(frame, Action::Stop));
    EXPECT_FALSE(HasTarget(frame, Action::Pause)); // the corner buttons are for play
}

TEST_F(Hud, TheDeadMenuSellsTheResumeOnlyToWhoCanPayIt) {
    HudModel m = Playing();
    m.state = RunState::Dead;
    m.resumePrice = 5;
    // One coin short of the price. The later build with 5 against 5 tests the boundary, where an
    // exact match is enough.
    m.premium = 4;
    BuildHud(m, kW, kH, frame);
    EXPECT_NE(frame.Find("RESUME 5 PREMIUM"), nullptr);
    EXPECT_NE(frame.Find("you have 4 premium"), nullptr);
    EXPECT_NE(frame.Find("+7 score and +1 coins are lost"), nullptr);
    EXPECT_FALSE(HasTarget(frame, Action::Resume));
    EXPECT_TRUE(HasTarget(frame, Action::Stop));
    m.premium = 5;
    BuildHud(m, kW, kH, frame);
    EXPECT_TRUE(HasTarget(frame, Action::Resume));
    EXPECT_EQ(frame.Find("you have"), nullptr);
}

TEST_F(Hud, TheCountdownShowsBigInTheMiddle) {
    HudModel m = Playing();
    m.state = RunState::Resuming;
    m.countdown = "2";
    BuildHud(m, kW, kH, frame);
    const HudText* t = frame.Find("2");
    ASSERT_NE(t, nullptr);
    // Find may return a longer text that merely contains a 2, so the loop picks the one that is
    // exactly the countdown.
    for (const HudText& other : frame.texts)
        if (other.text == "2")
            t = &other;
    EXPECT_EQ(t->text, "2");
    EXPECT_GT(t->scale, 10);
    // The middle of the text, not its left edge, must be within a pixel of 640.
    EXPECT_NEAR(t->x + font::TextWidth("2", t->scale) / 2, kW / 2, 1);
}

TEST_F(Hud, TheKeysLineShrinksAndThenBreaksToFitANarrowWindow) {
    BuildHud(Playing(), 900, 600, frame);
    const HudText* keys = frame.Find(KeysLine());
    ASSERT_NE(keys, nullptr);
    EXPECT_LE(font::TextWidth(keys->text, keys->scale), 900);

    BuildHud(Playing(), 400, 300, frame);
    // At this width the line is split over several texts, so its full wording is no longer in a
    // single one. Its first and last commands are looked up instead.
    EXPECT_EQ(frame.Find(KeysLine()), nullptr);
    const HudText* first = frame.Find("ARROWS");
    const HudText* last = frame.Find("Q QUIT");
    ASSERT_TRUE(first && last);
    EXPECT_NE(first, last);
    EXPECT_GT(first->y, last->y); // read top down
    for (const HudText* t : {first, last})
        EXPECT_LE(font::TextWidth(t->text, t->scale), 400);
}

class HudFromScene : public SceneTest {
protected:
    HudFromScene() { NumberFormat::SetDecimalSeparator('.'); }
};

TEST_F(HudFromScene, ReadsTheRunValuesTheWalletAndTheSceneButtons) {
    Run(0.1f);
    HudModel m = ReadHud(scene);
    EXPECT_EQ(m.state, RunState::Menu);
    EXPECT_FLOAT_EQ(m.speed, GameSpeed::Globals::smoothedSpeed);
    scene.flow->StartGame();
    Run(0.5f);
    // No step runs between these writes and the read, so the game has no chance to change the
    // values first.
    Variables::Globals::premiumCurrency = 9;
    ShipGlobals::tmpScore = 11;
    m = ReadHud(scene);
    EXPECT_EQ(m.state, RunState::Playing);
    EXPECT_EQ(m.premium, 9);
    EXPECT_EQ(m.tmpScore, 11);
    EXPECT_FLOAT_EQ(m.maxShield, ShipGlobals::maxShield);
    EXPECT_EQ(m.resumePrice, 1);
    // The scene lays its pause button out in the lower left, its slow-down one in the lower
    // right, and the desktop draws them where the game's input looks for them.
    EXPECT_GT(m.pauseButton.width, 0);
    // 640 and 360 are half of the 1280 x 720 picture. With y growing upward, a y under 360 is in
    // the lower half.
    EXPECT_LT(m.pauseButton.x, 640);
    EXPECT_GT(m.slowButton.x, 640);
    EXPECT_LT(m.pauseButton.y, 360);
}

TEST_F(HudFromScene, TheCountdownShowsFromThreeToGoAndThenGoesAway) {
    Run(0.1f);
    scene.flow->StartGame();
    Run(0.5f);
    scene.flow->PauseGame();
    Run(0.1f);
    EXPECT_EQ(ReadHud(scene).countdown, "");
    scene.flow->ResumeGame();
    // The resume is followed at three moments: 0.1 after it the label reads 3, at 1.6 it reads GO
    // with the run already playing, and at 2.6 nothing is shown. The count from three therefore
    // takes less than three seconds.
    Run(0.1f);
    EXPECT_EQ(ReadHud(scene).countdown, "3");
    Run(1.5f);
    EXPECT_EQ(ReadHud(scene).countdown, "GO");
    EXPECT_EQ(ReadHud(scene).state, RunState::Playing);
    Run(1.0f);
    EXPECT_EQ(ReadHud(scene).countdown, ""); // the label still says GO; its screen is gone
}

} // namespace
} // namespace dl::desktop
