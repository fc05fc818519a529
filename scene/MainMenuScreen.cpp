// The main menu and the wallet bar above the menus.
#include "core/GameFlow.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "presentation/VersionTextSetter.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

// Start and Quit call the game flow directly; the other buttons only name a menu trigger and leave
// the change of screen to the state machine.
MainMenuScreen BuildMainMenuScreen(SceneContext& ctx) {
    MainMenuScreen m;
    m.root = &ctx.Screen("MainMenuScreen", {std::string(N::MainMenuState)});
    SceneObject& root = *m.root;
    Label(root, "Title", "DRIFTLANE", Top(0, 420, 1200, 220), 150, palette::kAccent);
    Label(root, "Tagline", "THREE LANES. NO BRAKES.", Top(0, 650, 1200, 80), 48, palette::kDim);

    // Both actions below copy this Ref and check it at each press, since they live longer than
    // this function.
    Ref<GameFlow> flow(ctx.run.flow);
    m.start = &MakeButton(
        root, "StartButton", "START", Top(0, 900, 900, 220),
        [flow] {
            if (GameFlow* f = flow.Get())
                f->StartGame();
        },
        80);
    MarkDefault(m.start->Owner());
    // From here the rows are 170 high and 210 apart, which leaves 40 between them: 1180 + 170 =
    // 1350, and the next starts at 1390. Inserting a row means moving all those below.
    m.ships = &ctx.TriggerButton(root, "ShipsButton", "SHIPS & UPGRADES", Top(0, 1180, 900, 170),
                                 N::ShipMenuOpen);
    m.shop = &ctx.TriggerButton(root, "ShopButton", "COIN SHOP", Top(0, 1390, 900, 170),
                                N::PremiumMenuOpen);
    m.settings = &ctx.TriggerButton(root, "SettingsButton", "SETTINGS", Top(0, 1600, 900, 170),
                                    N::SettingsMenuOpen);
    m.quit = &MakeButton(
        root, "QuitButton", "QUIT", Top(0, 1810, 900, 170),
        [flow] {
            if (GameFlow* f = flow.Get())
                f->QuitGame();
        },
        56, palette::kButtonQuiet);
    // This button and the rank list share one row: 430 wide at -235 and 235, they span -450 to
    // 450, the 900 of the rows above, with 40 between them. The caption is empty because the
    // picture and a label are added inside.
    m.account = &ctx.TriggerButton(root, "AccountButton", "", Top(-235, 2020, 430, 150),
                                   N::AccountMenuOpen, 48);
    SceneObject& account = m.account->Owner();
    // The profile picture (or its placeholder) at the left, the caption beside it.
    Place picture{{0, 0.5f}, {20, 0}, {110, 110}};
    // The placeholder and the real picture share one place, so just one should be active. The
    // scene starts with the placeholder, and BuildMainScene hands both to the login handler.
    m.emptyPicture = Panel(account, "ProfilePicture2Empty", picture, palette::kButtonQuiet)
                         .GetComponent<Image>();
    SceneObject& pic = Panel(account, "ProfilePicture2", picture, palette::kText);
    m.picture = pic.GetComponent<Image>();
    pic.SetActive(false);
    Label(account, "Label", "ACCOUNT", {{1, 0.5f}, {-20, 0}, {270, 130}}, 48);
    m.rankList = &ctx.TriggerButton(root, "RankListButton", "RANK LIST", Top(235, 2020, 430, 150),
                                    N::RankListMenuOpen, 48);
    // Left empty here; the component added to the same object supplies the text.
    m.version = &Label(root, "Version", "", Bottom(0, 40, 600, 60), 36, palette::kDim);
    m.version->Owner().AddComponent<VersionTextSetter>();
    return m;
}

// One bar serves seven menu states instead of each screen having its own. A new menu that should
// show the balance must add its state to this list.
WalletBar BuildWalletBar(SceneContext& ctx) {
    WalletBar w;
    w.root = &ctx.Screen("Wallet",
                         {std::string(N::MainMenuState), std::string(N::ShipMenuState),
                          std::string(N::BuyUpgradeMenuState), std::string(N::SellUpgradeMenuState),
                          std::string(N::BuyShipMenuState), std::string(N::PremiumMenuState),
                          std::string(N::PremiumMenuFromShipState)});
    SceneObject& bar = Panel(*w.root, "WalletBar", Top(0, 20, 1400, 120), palette::kPanel);
    // Everything is measured from the left edge, each item starting just past the one before: 20 +
    // 280 = 300, then 310; 310 + 380 = 690, then 720; 720 + 240 = 960, then 970. The last ends at
    // 1380 of 1400.
    const Vec2 left{0, 0.5f};
    Label(bar, "CommonCaption", "CREDITS", {left, {20, 0}, {280, 100}}, 44, palette::kDim);
    w.common = &Label(bar, "CommonText", "0", {left, {310, 0}, {380, 100}}, 56);
    Label(bar, "PremiumCaption", "COINS", {left, {720, 0}, {240, 100}}, 44, palette::kDim);
    w.premium = &Label(bar, "PremiumText", "0", {left, {970, 0}, {410, 100}}, 56);
    // These are separate driver fields from the in-run counters, so both sets of labels can be
    // linked at once.
    ctx.ui->commonText = w.common;
    ctx.ui->premiumText = w.premium;
    return w;
}

} // namespace dl::scene
