// The in-run display: the run's counters and bars, the countdown, and the two corner buttons
// (pause, slow down) that the steering input leaves alone.
#include "core/GameFlow.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"
#include "ship/InputSystem.h"
#include "ship/Ship.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// A bar the player reads but cannot drag.
// A gauge: a slider nobody moves, its picture the colour of its fill.
Slider& Bar(SceneObject& parent, const char* name, const Place& place, float span, Color fill) {
    // The range runs from 0 to the span passed in. Callers take the span from UIDriver, which is
    // also given the bars, so both sides use one scale.
    Slider& bar = MakeSlider(parent, name, place, 0, span, false);
    bar.interactable = false;
    if (auto* picture = bar.Owner().GetComponent<Image>())
        picture->color = fill;
    return bar;
}

} // namespace

// Builds the controls, then hands them to their users: the display driver gets counters and bars,
// the game flow gets the countdown, and the input gets the two button rectangles. The driver, flow
// and input are used unchecked, so the interface root and the world must be built first.
InRunScreen BuildInRunScreen(SceneContext& ctx) {
    InRunScreen r;
    // Listed for two states, so the counters stay up during the resume countdown as well as during
    // the run.
    r.root =
        &ctx.Screen("InRunScreen", {std::string(N::InGameState), std::string(N::ResumeGameState)});
    SceneObject& root = *r.root;
    UIDriver& ui = *ctx.ui;

    // Left column: credits and hull; right column: coins and shields; middle: combo, speed.
    Label(root, "CreditsCaption", "CREDITS", TopLeft(40, 30, 420, 50), 36, palette::kDim);
    r.score = &Label(root, "CommonIGText", "0", TopLeft(40, 80, 250, 80), 60);
    r.scoreUnbanked =
        &Label(root, "CommonUnsaveIGText", "+0", TopLeft(300, 80, 160, 80), 44, palette::kAccent);
    Label(root, "CoinsCaption", "COINS", TopRight(40, 30, 420, 50), 36, palette::kDim);
    // Right-hand offsets count inward from the edge. The unbanked label takes 40 to 190 and the
    // total starts at 200, so the total still reads first, as in the left column.
    r.coins = &Label(root, "PremiumIGText", "0", TopRight(200, 80, 260, 80), 60);
    r.coinsUnbanked =
        &Label(root, "PremiumUnsaveIGText", "+0", TopRight(40, 80, 150, 80), 44, palette::kAccent);
    r.combo = &Label(root, "ComboText", "0X", Top(0, 40, 400, 110), 84, palette::kAccent);
    r.speed = &Label(root, "SpeedText", "0.00 m/s", Top(0, 160, 400, 70), 44);

    Label(root, "HullCaption", "HULL", TopLeft(40, 190, 420, 50), 36, palette::kDim);
    r.healthBar = &Bar(root, "HealthBar", TopLeft(40, 245, 420, 40), UIDriver::kHealthBarSpan,
                       Color{0.95f, 0.35f, 0.3f, 1});
    r.health = &Label(root, "HealthText", "0/0", TopLeft(40, 295, 420, 60), 44);
    Label(root, "ShieldCaption", "SHIELD", TopRight(40, 190, 420, 50), 36, palette::kDim);
    r.shieldBar = &Bar(root, "ShieldsBar", TopRight(40, 245, 420, 40), UIDriver::kShieldBarSpan,
                       Color{0.3f, 0.75f, 1, 1});
    r.shields = &Label(root, "ShieldsText", "0/0", TopRight(40, 295, 420, 60), 44);

    // Empty at the start, so nothing shows in the middle of the screen until a count is written.
    r.countdown = &Label(root, "CountDown", "", Center(0, 200, 700, 320), 220, palette::kAccent);

    // The button actions outlive this function, so they copy these Refs and look the object up at
    // each press; a press after it is gone does nothing.
    Ref<GameFlow> flow(ctx.run.flow);
    Ref<Ship> ship(ctx.run.ship);
    r.pause = &MakeButton(
        root, "PauseButton", "PAUSE", {{0, 0}, {40, 100}, {300, 200}},
        [flow] {
            if (GameFlow* f = flow.Get())
                f->PauseGame();
        },
        52, palette::kButtonQuiet);
    // The caption is empty because two labels of its own go inside: the word at the top and the
    // remaining count at the bottom. Each takes 15 + 80 = 95 of the 200 height, leaving 10 between
    // them.
    r.slowDown = &MakeButton(
        root, "SlowDownButton", "", {{1, 0}, {-40, 100}, {300, 200}},
        [ship] {
            if (Ship* s = ship.Get())
                s->SlowDown();
        },
        52, palette::kButtonQuiet);
    Label(r.slowDown->Owner(), "Label", "SLOW", Top(0, 15, 260, 80), 48);
    r.slowCharges =
        &Label(r.slowDown->Owner(), "SlowText", "0", Bottom(0, 15, 260, 80), 52, palette::kAccent);
    MarkDefault(r.pause->Owner());

    // The driver gets the very labels returned in r. A new counter needs both: a field in r and a
    // link here, or its starting text is never replaced.
    ui.commonIGText = r.score;
    ui.commonUnsaveIGText = r.scoreUnbanked;
    ui.premiumIGText = r.coins;
    ui.premiumUnsaveIGText = r.coinsUnbanked;
    ui.comboText = r.combo;
    ui.speedText = r.speed;
    ui.healthText = r.health;
    ui.shieldsText = r.shields;
    ui.slowText = r.slowCharges;
    ui.healtBar = r.healthBar;
    ui.shieldsBar = r.shieldBar;

    ctx.run.flow->resumeCountDownText = r.countdown;
    // Taken from the finished buttons, so moving or resizing a button also moves the area the
    // steering ignores.
    ctx.run.input->buttton1Rect = r.pause->Owner().GetComponent<ScreenRect>();
    ctx.run.input->buttton2Rect = r.slowDown->Owner().GetComponent<ScreenRect>();
    return r;
}

} // namespace dl::scene
