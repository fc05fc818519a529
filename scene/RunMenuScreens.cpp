// The two menus inside a run: the pause menu and the dead menu with its paid resume.
#include "core/GameFlow.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/BuildSettings.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"
#include "social/AdsInitializer.h"
#include "social/RewardAdsButton.h"
#include "social/ShareButton.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// A button that calls one operation of the run state.
Button& RunButton(SceneContext& ctx, SceneObject& parent, const char* name, const char* caption,
                  const Place& place, void (GameFlow::*operation)(), float fontSize = 64,
                  Color color = palette::kButton) {
    // Read from the context once, at build time, so the run has to be built before these screens.
    // Each click tests the reference again and does nothing once the GameFlow is gone.
    Ref<GameFlow> flow(ctx.run.flow);
    return MakeButton(
        parent, name, caption, place,
        [flow, operation] {
            if (GameFlow* f = flow.Get())
                (f->*operation)();
        },
        fontSize, color);
}

} // namespace

// The buttons call GameFlow and do not touch the menu's state machine, so the screen changes only
// when the run itself does.
PauseScreen BuildPauseScreen(SceneContext& ctx) {
    PauseScreen p;
    p.root = &ctx.Screen("PauseScreen", {std::string(N::PauseMenuState)});
    SceneObject& panel = Panel(*p.root, "PausePanel", Center(0, 0, 1200, 1200), palette::kPanel);
    Label(panel, "Title", "PAUSED", Top(0, 120, 1000, 200), 130, palette::kAccent);
    p.resume = &RunButton(ctx, panel, "ResumeButton", "RESUME", Top(0, 480, 900, 220),
                          &GameFlow::ResumeGame, 80);
    MarkDefault(p.resume->Owner());
    p.stop = &RunButton(ctx, panel, "StopButton", "END RUN", Top(0, 760, 900, 180),
                        &GameFlow::StopGame, 60, palette::kButtonQuiet);
    Label(panel, "Hint", "Ending the run keeps what the checkpoints banked.",
          Bottom(0, 60, 1100, 80), 38, palette::kDim);
    return p;
}

// Works in three steps: the value rows, the buttons with their controllers, then the hand-over to
// the UIDriver. The texts "0", "+0" and "1" are starting values. The context must already hold the
// run's flow, the settings and the UIDriver; the ads service may be absent.
DeadScreen BuildDeadScreen(SceneContext& ctx) {
    DeadScreen d;
    d.root = &ctx.Screen("DeadScreen", {std::string(N::DeadMenuState)});
    SceneObject& panel = Panel(*d.root, "DeadPanel", Center(0, 0, 1360, 2000), palette::kPanel);
    Label(panel, "Title", "SHIP DESTROYED", Top(0, 100, 1200, 180), 110, palette::kAccent);

    // One row per value: caption, banked value, what the run loses unless it is resumed.
    auto row = [&](const char* caption, float y, TextLabel** banked, TextLabel** unbanked,
                   const char* bankedName, const char* unbankedName) {
        // The anchor is the panel's upper left corner and y counts upwards, so the distance from
        // the top is negated. Rows start at 360, 500 and 640: a step of 140 with a height of 110
        // leaves 30 between them.
        const Vec2 left{0, 1};
        Label(panel, std::string(caption) + "Caption", caption, {left, {80, -y}, {420, 110}}, 52,
              palette::kDim);
        *banked = &Label(panel, bankedName, "0", {left, {520, -y}, {440, 110}}, 68);
        // A null target means the value has no unbanked part, so the third label is not made and
        // its name goes unused. The combo row is the one that does this.
        if (unbanked)
            *unbanked = &Label(panel, unbankedName, "+0", {left, {980, -y}, {300, 110}}, 56,
                               palette::kAccent);
    };
    row("COMBO", 360, &d.combo, nullptr, "ComboTextDead", "");
    row("CREDITS", 500, &d.score, &d.scoreUnbanked, "CommonTextDead", "CommonUnsaveTextDead");
    row("COINS", 640, &d.coins, &d.coinsUnbanked, "PremiumTextDead", "PremiumUnsaveTextDead");
    Label(panel, "LossHint", "Unbanked earnings (+) are lost unless you resume.",
          Top(0, 790, 1200, 80), 38, palette::kDim);

    // Made without a caption because the text is split into three labels. The price stands alone,
    // so the UIDriver can replace the number and leave the words around it.
    d.resume =
        &RunButton(ctx, panel, "ResumeButton", "", Top(0, 940, 1000, 260), &GameFlow::PayResume);
    SceneObject& button = d.resume->Owner();
    Label(button, "Label", "RESUME FOR", {{0, 0.5f}, {40, 0}, {520, 200}}, 64);
    d.resumePrice = &Label(button, "ResumePriceTextDead", "1", {{1, 0.5f}, {-240, 0}, {200, 200}},
                           80, palette::kAccent);
    Label(button, "PriceCaption", "COINS", {{1, 0.5f}, {-30, 0}, {200, 200}}, 48);
    MarkDefault(button);
    d.stop = &RunButton(ctx, panel, "StopButton", "END RUN", Top(0, 1260, 1000, 180),
                        &GameFlow::StopGame, 60, palette::kButtonQuiet);
    // The ad and share buttons, side by side: each pays what the run banked once more, and
    // ends the run.
    d.extraRow = &ctx.rt.CreateObject("ExtraRow", &panel);
    // The row is 1200 wide and holds two buttons of 580, one anchored to each end, which leaves 40
    // between them.
    Layout(*d.extraRow, Top(0, 1500, 1200, 200));
    // The empty handler is deliberate in this layout: RewardAdsButton is given the button itself
    // below, through _showAdButton.
    d.ad = &MakeButton(*d.extraRow, "AdButton", "WATCH AN AD\nbanked x2",
                       {{0, 0.5f}, {0, 0}, {580, 200}}, {}, 48);
    // The ad's controller is awake from the start (the ads service may be up before the first
    // death), so it lives beside the menus, not on the dead menu's button.
    d.adButton =
        &ctx.rt.CreateObject("RewardAdsButton", ctx.canvas).AddComponent<RewardAdsButton>();
    d.adButton->GameFlow = ctx.run.flow;
    d.adButton->_showAdButton = d.ad;
    // Without an ads service the controller and its button still exist, but no service is told
    // about them.
    if (ctx.ads)
        ctx.ads->rewardAdsButton = d.adButton;
    d.share = &MakeButton(*d.extraRow, "ShareButton", "SHARE SCORE\nonce a day, x2",
                          {{1, 0.5f}, {0, 0}, {580, 200}}, {}, 48);
    // Unlike the ad's controller, this component sits on its own button, so it is active only
    // while the dead menu's objects are.
    d.shareButton = &d.share->Owner().AddComponent<ShareButton>();
    d.shareButton->gameFlow = ctx.run.flow;
    d.shareButton->shareButton = d.share;
    d.shareButton->link = ctx.settings->values.storePageLink;
    // The click handler holds a checked reference instead of the struct's raw pointer, because the
    // handler outlives this function and the struct is just a local here.
    Ref<ShareButton> share(d.shareButton);
    d.share->onClick.AddListener([share] {
        if (ShareButton* b = share.Get())
            b->Share();
    });

    // Done last, since the row helper fills these pointers through its output arguments. Giving
    // the UIDriver a label before its row is built would pass on an unset pointer.
    UIDriver& ui = *ctx.ui;
    ui.comboTextDead = d.combo;
    ui.commonTextDead = d.score;
    ui.commonUnsaveTextDead = d.scoreUnbanked;
    ui.premiumTextDead = d.coins;
    ui.premiumUnsaveTextDead = d.coinsUnbanked;
    ui.resumePriceTextDead = d.resumePrice;
    ui.resumeButtonDead = d.resume;
    return d;
}

} // namespace dl::scene
