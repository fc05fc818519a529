#pragma once
// The hands and eyes of a player for the journeys: the main scene on a phone, the pilot that
// flies it, and the few moves every journey makes (fly until, drift into the rows, buy coins).
#include <optional>
#include <string>

#include "Pilot.h"
#include "core/MenuNames.h"
#include "core/ShipGlobals.h"
#include "platform/TextLabel.h"
#include "progression/PlayerData.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "support/MainSceneFixture.h"

namespace dl {

class JourneyTest : public test::MainSceneTest {
protected:
    JourneyTest() { Wait(1.0f); } // the start-up cover has gone

    // Flies with the pilot's eyes until `done` holds or `seconds` of real time have passed.
    template <class F> bool FlyUntil(F done, float seconds) {
        return WaitFor(
            [&] {
                test::Pilot::Steer(s().run, driver());
                return done();
            },
            seconds);
    }
    // Lets go of the stick in the middle lane until the ship is destroyed.
    bool DriftIntoTheRows() {
        driver().SetAxis("Horizontal", 0);
        return WaitFor([] { return GameFlow::CurrentRunState() == RunState::Dead; }, 300);
    }
    [[nodiscard]] PlayerData Saved() const {
        const std::optional<PlayerData> saved = SaveSystem::LoadData();
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(PlayerData{});
    }
    // Main menu -> coin shop -> buys pack `index` -> back to the main menu.
    void BuyCoins(std::size_t index) {
        ASSERT_TRUE(TapAndSettle(*s().mainMenu.shop));
        ASSERT_EQ(MenuState(), MenuNames::PremiumMenuState);
        ASSERT_TRUE(TapAndSettle(*s().premiumShop.buy[index]));
        ASSERT_TRUE(TapAndSettle(*s().premiumShop.back));
        ASSERT_EQ(MenuState(), MenuNames::MainMenuState);
    }
    static std::string Text(const TextLabel* label) { return label->Text(); }
    // A run through the first checkpoint (so it banks), ended in the dead menu. The pilot is
    // careful, not perfect: a run that ends before a checkpoint is ended and flown again.
    void BankAndDie() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            ASSERT_TRUE(TapAndSettle(*s().mainMenu.start));
            const bool banked = FlyUntil(
                [] {
                    return ShipGlobals::runScore > 0 ||
                           GameFlow::CurrentRunState() == RunState::Dead;
                },
                120);
            if (banked && ShipGlobals::runScore > 0) {
                ASSERT_TRUE(DriftIntoTheRows());
                ASSERT_TRUE(WaitForMenu(MenuNames::DeadMenuState));
                Wait(0.2f);
                return;
            }
            ASSERT_TRUE(WaitForMenu(MenuNames::DeadMenuState));
            ASSERT_TRUE(TapAndSettle(*s().dead.stop));
            ASSERT_TRUE(WaitForMenu(MenuNames::MainMenuState));
        }
        FAIL() << "no checkpoint reached in eight runs";
    }
};

} // namespace dl
