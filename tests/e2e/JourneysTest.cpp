// A player's journeys through the whole game, only through what a player touches: the
// buttons, toggles and sliders where they are drawn, the steering axis, the focus of the
// window, and a restart of the game on the same data folder.
#include <optional>
#include <set>
#include <string>

#include "Journey.h"
#include "core/GameSpeed.h"
#include "core/MenuNames.h"
#include "core/ShipGlobals.h"
#include "platform/BoxTrigger.h"
#include "platform/ScrollSnap.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "progression/BuyShipMenu.h"
#include "progression/BuyUpgradeMenu.h"
#include "progression/PlayerData.h"
#include "progression/SaveSystem.h"
#include "progression/SellUpgradeMenu.h"
#include "progression/ShopItemCurrencies.h"
#include "progression/ShopItemUpgrades.h"
#include "progression/Variables.h"
#include "ship/ShipInterface.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

namespace N = MenuNames;
using G = Variables::Globals;

TEST_F(JourneyTest, ARunWithAPauseTwoDeathsAPaidResumeAndTheBankedValuesSaved) {
    // A track on which the test's pilot makes it through the first checkpoint (two hits end
    // a run of a new player's ship, and the pilot is careful, not perfect).
    Launch(4);
    Wait(1.0f);
    BuyCoins(0); // 100 coins, to pay for a resume
    ASSERT_EQ(G::premiumCurrency, 100);
    EXPECT_EQ(Saved().premiumCurrency, 100);

    ASSERT_TRUE(TapAndSettle(*s().mainMenu.start));
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    EXPECT_EQ(MenuState(), N::InGameState);
    EXPECT_TRUE(s().inRun.root->ActiveInHierarchy());

    // Through the first checkpoint: the score banks into the wallet.
    ASSERT_TRUE(FlyUntil([] { return G::commonCurrency > 0; }, 120)) << "no checkpoint reached";
    const std::int64_t bankedAtCheckpoint = G::commonCurrency;
    EXPECT_EQ(ShipGlobals::runScore, bankedAtCheckpoint);

    // The phone rings: the run pauses and stays paused when the game comes back.
    driver().SetFocus(false);
    Wait(0.5f);
    driver().SetFocus(true);
    Wait(0.5f);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Paused);
    EXPECT_EQ(MenuState(), N::PauseMenuState);
    EXPECT_EQ(rt().TimeScale(), 0.0f);

    // Resume: 3, 2, 1, GO on real time, then the run goes on.
    ASSERT_TRUE(Tap(*s().pause.resume));
    std::set<std::string> seen;
    ASSERT_TRUE(WaitFor(
        [&] {
            seen.insert(Text(s().inRun.countdown));
            return GameFlow::CurrentRunState() == RunState::Playing &&
                   s().run.menu->IsInState(N::InGameState);
        },
        6));
    for (const char* step : {"3", "2", "1", "GO"})
        EXPECT_TRUE(seen.count(step)) << step;
    EXPECT_EQ(rt().TimeScale(), 1.0f);

    // The first death: the dead menu shows what is banked, what would be lost and the price.
    ASSERT_TRUE(DriftIntoTheRows());
    ASSERT_TRUE(WaitForMenu(N::DeadMenuState));
    Wait(0.2f);
    EXPECT_TRUE(s().dead.root->ActiveInHierarchy());
    EXPECT_EQ(Text(s().dead.score), std::to_string(ShipGlobals::runScore));
    EXPECT_EQ(Text(s().dead.scoreUnbanked), "+" + std::to_string(ShipGlobals::tmpScore));
    EXPECT_EQ(Text(s().dead.coins), std::to_string(ShipGlobals::runPremium));
    EXPECT_EQ(Text(s().dead.coinsUnbanked), "+" + std::to_string(ShipGlobals::tmpPremium));
    EXPECT_EQ(Text(s().dead.resumePrice), "1");
    EXPECT_TRUE(s().dead.resume->interactable);
    EXPECT_EQ(Saved().commonCurrency, G::commonCurrency); // the death saved

    // Pay for a resume: one coin, the countdown, and the run goes on.
    const std::int64_t coins = G::premiumCurrency;
    ASSERT_TRUE(Tap(*s().dead.resume));
    EXPECT_EQ(G::premiumCurrency, coins - 1);
    ASSERT_TRUE(WaitFor([] { return GameFlow::CurrentRunState() == RunState::Playing; }, 6));

    // The second death costs more, and ending the run takes the player home.
    ASSERT_TRUE(DriftIntoTheRows());
    ASSERT_TRUE(WaitForMenu(N::DeadMenuState));
    Wait(0.2f);
    EXPECT_EQ(Text(s().dead.resumePrice), "2");
    ASSERT_TRUE(TapAndSettle(*s().dead.stop));
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    EXPECT_TRUE(WaitForMenu(N::MainMenuState));
    EXPECT_EQ(s().run.obstacles->ChildCount(), 0u);

    // The file holds what the checkpoints banked, and the coins left.
    const PlayerData saved = Saved();
    EXPECT_GE(saved.commonCurrency, bankedAtCheckpoint);
    EXPECT_EQ(saved.commonCurrency, G::commonCurrency);
    EXPECT_EQ(saved.premiumCurrency, G::premiumCurrency);
    EXPECT_EQ(saved.highscore, G::highscore);
    EXPECT_GE(saved.highscore, bankedAtCheckpoint);
}

TEST_F(JourneyTest, BuyingAnUpgradeAndSellingItBack) {
    BuyCoins(0);
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.ships));
    ASSERT_EQ(MenuState(), N::ShipMenuState);
    const scene::UpgradeRowControls& engine = s().upgrades.rows[0];
    EXPECT_EQ(Text(engine.item->contentText.Get()), "LVL 0");
    EXPECT_FALSE(engine.downgrade->interactable); // nothing to sell yet

    // Buy level 1 of the engine with coins; the credits button is out of reach.
    ASSERT_TRUE(TapAndSettle(*engine.upgrade));
    ASSERT_EQ(MenuState(), N::BuyUpgradeMenuState);
    EXPECT_EQ(Text(s().upgrades.buy->premiumPriceText.Get()), "5");
    EXPECT_EQ(Text(s().upgrades.buy->commonPriceText.Get()), "350");
    EXPECT_FALSE(Tap(*s().upgrades.buyCommon));
    ASSERT_TRUE(TapAndSettle(*s().upgrades.buyPremium));
    EXPECT_EQ(G::baseSpeed, 1);
    EXPECT_EQ(G::premiumCurrency, 95);
    EXPECT_NEAR(GameSpeed::Globals::baseSpeed, 8.3566f, 1e-3f);
    EXPECT_EQ(Text(s().upgrades.buy->premiumPriceText.Get()), "10"); // the next level
    EXPECT_EQ(Saved().baseSpeed, 1);
    ASSERT_TRUE(TapAndSettle(*s().upgrades.buyClose));
    ASSERT_EQ(MenuState(), N::ShipMenuState);
    EXPECT_EQ(Text(engine.item->contentText.Get()), "LVL 1");

    // Sell it back: half its credit price, in credits; at level 0 the dialog closes.
    ASSERT_TRUE(TapAndSettle(*engine.downgrade));
    ASSERT_EQ(MenuState(), N::SellUpgradeMenuState);
    EXPECT_EQ(Text(s().upgrades.sell->commonPriceText.Get()), "175");
    ASSERT_TRUE(TapAndSettle(*s().upgrades.sellButton));
    EXPECT_TRUE(WaitForMenu(N::ShipMenuState));
    EXPECT_EQ(G::baseSpeed, 0);
    EXPECT_EQ(G::commonCurrency, 175);
    EXPECT_FALSE(engine.downgrade->interactable);
    const PlayerData saved = Saved();
    EXPECT_EQ(saved.baseSpeed, 0);
    EXPECT_EQ(saved.commonCurrency, 175);
    EXPECT_EQ(saved.premiumCurrency, 95);

    // The row pages along, and the back key goes home.
    ASSERT_TRUE(TapAndSettle(*s().upgrades.next));
    EXPECT_EQ(s().upgrades.scroll->CurrentPage(), 1);
    driver().PressKey(Key::Escape);
    EXPECT_TRUE(WaitForMenu(N::MainMenuState));
}

TEST_F(JourneyTest, BuyingAShipFlyingItAndFindingItAfterARestart) {
    BuyCoins(1); // 550 coins
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.ships));
    ASSERT_TRUE(TapAndSettle(*s().hangar.next));
    EXPECT_EQ(Text(s().hangar.name), "KESTREL");
    EXPECT_TRUE(s().hangar.lock->IsOn());
    EXPECT_EQ(G::shipID, 0); // not owned: still flying the first ship
    ASSERT_TRUE(TapAndSettle(*s().hangar.details));
    ASSERT_EQ(MenuState(), N::BuyShipMenuState);
    EXPECT_EQ(Text(s().hangar.dialog->premiumPriceText.Get()), "150");
    EXPECT_FALSE(s().hangar.buyCommon->interactable);
    ASSERT_TRUE(TapAndSettle(*s().hangar.buyPremium));
    EXPECT_TRUE(WaitForMenu(N::ShipMenuState));
    EXPECT_EQ(G::premiumCurrency, 400);
    EXPECT_EQ(G::shipID, 1);
    EXPECT_FALSE(s().hangar.lock->IsOn());
    ASSERT_NE(s().run.ship->shipInterface.Get(), nullptr);
    EXPECT_EQ(s().run.ship->shipTransform->Name(), "KESTREL");

    // Two pages on, the flagship is out of reach: its coin button leads to the coin shop.
    ASSERT_TRUE(TapAndSettle(*s().hangar.next));
    ASSERT_TRUE(TapAndSettle(*s().hangar.next));
    EXPECT_EQ(Text(s().hangar.name), "MONARCH");
    ASSERT_TRUE(TapAndSettle(*s().hangar.details));
    ASSERT_TRUE(TapAndSettle(*s().hangar.buyPremium));
    EXPECT_EQ(MenuState(), N::PremiumMenuFromShipState);
    EXPECT_EQ(G::premiumCurrency, 400);
    driver().PressKey(Key::Escape);
    ASSERT_TRUE(WaitForMenu(N::ShipMenuState));
    ASSERT_TRUE(TapAndSettle(*s().upgrades.back));
    ASSERT_EQ(MenuState(), N::MainMenuState);

    // Fly it: the run's ship is the new one, and it takes hits like any other.
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.start));
    EXPECT_EQ(s().run.ship->shipTransform->Name(), "KESTREL");
    ASSERT_TRUE(DriftIntoTheRows());
    ASSERT_TRUE(WaitForMenu(N::DeadMenuState));
    ASSERT_TRUE(TapAndSettle(*s().dead.stop));
    const PlayerData saved = Saved();
    EXPECT_EQ(saved.shipID, 1);
    ASSERT_TRUE(saved.shipList.has_value());
    ASSERT_GE(saved.shipList->size(), 2u);
    EXPECT_TRUE((*saved.shipList)[1]);

    // A new process on the same folder flies the same ship.
    Launch();
    Wait(1.0f);
    EXPECT_EQ(G::shipID, 1);
    EXPECT_EQ(G::premiumCurrency, 400);
    EXPECT_EQ(s().run.ship->shipTransform->Name(), "KESTREL");
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.ships));
    Wait(0.5f);
    EXPECT_EQ(Text(s().hangar.name), "KESTREL");
    EXPECT_FALSE(s().hangar.lock->IsOn());
}

TEST_F(JourneyTest, EverySettingIsSavedAndKeptAfterARestart) {
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.settings));
    ASSERT_EQ(MenuState(), N::SettingsMenuState);
    scene::SettingsScreen& set = s().settingsScreen;
    const bool music = G::music, sound = G::sound;
    EXPECT_EQ(set.music->IsOn(), music);
    ASSERT_TRUE(Tap(*set.music));
    ASSERT_TRUE(Tap(*set.sound));
    EXPECT_EQ(Saved().music, !music);
    EXPECT_EQ(Saved().sound, !sound);

    // The sliders: a tap at the left end picks the lowest choice.
    auto tapLeftEnd = [&](Slider& slider) {
        const Rect r = slider.Owner().GetComponent<ScreenRect>()->PixelRect();
        return s().events->Click({r.x + 2, r.y + r.height / 2});
    };
    ASSERT_TRUE(tapLeftEnd(*set.graphics));
    EXPECT_EQ(G::graphics, 1);
    EXPECT_EQ(Text(set.graphicsText), "LOW");
    ASSERT_TRUE(tapLeftEnd(*set.fps));
    EXPECT_EQ(G::fps, 1);
    EXPECT_EQ(Text(set.fpsText), "VSync / 2 (30 FPS)");
    PlayerData saved = Saved();
    EXPECT_EQ(saved.graphics, 1);
    EXPECT_EQ(saved.fps, 1);
    ASSERT_TRUE(TapAndSettle(*set.back));
    EXPECT_EQ(MenuState(), N::MainMenuState);

    Launch();
    Wait(1.0f);
    EXPECT_EQ(G::music, !music);
    EXPECT_EQ(G::sound, !sound);
    EXPECT_EQ(G::graphics, 1);
    EXPECT_EQ(G::fps, 1);
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.settings));
    EXPECT_EQ(s().settingsScreen.music->IsOn(), !music);
    EXPECT_EQ(s().settingsScreen.graphics->Value(), 1);
    EXPECT_EQ(Text(s().settingsScreen.fpsText), "VSync / 2 (30 FPS)");
}

TEST_F(JourneyTest, ACoinPackTheStoreDeclinesCostsAndCreditsNothing) {
    services().Store().ScriptNextPurchase(StoreSimulator::Outcome::Decline);
    BuyCoins(2);
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_EQ(s().premiumShop.packs[2]->buttonText->Text(), "BUY FOR\n<i>9.99</i>");
    BuyCoins(2); // the next one goes through
    EXPECT_EQ(G::premiumCurrency, 1200);
    EXPECT_EQ(Saved().premiumCurrency, 1200);
    Launch();
    EXPECT_EQ(G::premiumCurrency, 1200);
}

} // namespace
} // namespace dl
