#pragma once
// A small scene around the shops and the hangar: the menu state machine with the dialog states,
// a camera at x = 0, an interface sound source, and helpers that build labelled buttons.
#include <memory>
#include <string>

#include "Fixture.h"
#include "core/UpdateManager.h"
#include "platform/Button.h"
#include "platform/Camera.h"
#include "platform/HeadlessDriver.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "core/MenuNames.h"

namespace dl::test {

// Layer 0: the ship menu and its dialogs, each a trigger away; "PremiumShop" is where
// "BuyPremiumMenu" leads. "Slow" enters a state through a 1 s transition.
inline std::shared_ptr<const StateMachineGraph> ShopGraph() {
    namespace M = MenuNames;
    auto g = std::make_shared<StateMachineGraph>();
    StateMachineGraph::Layer base;
    base.name = "Base";
    base.defaultState = std::string(M::ShipMenuState);
    base.states = {std::string(M::ShipMenuState),
                   std::string(M::BuyUpgradeMenuState),
                   std::string(M::SellUpgradeMenuState),
                   std::string(M::BuyShipMenuState),
                   "PremiumShop",
                   "Elsewhere"};
    auto t = [&](std::string_view from, std::string_view to, std::string_view trigger,
                 float duration = 0) {
        base.transitions.push_back(
            {std::string(from), std::string(to), std::string(trigger), {}, duration});
    };
    t(M::ShipMenuState, M::BuyUpgradeMenuState, M::BuyUpgradeMenuOpen);
    t(M::BuyUpgradeMenuState, M::ShipMenuState, M::BuyUpgradeMenuClose);
    t(M::ShipMenuState, M::SellUpgradeMenuState, M::SellUpgradeMenuOpen);
    t(M::SellUpgradeMenuState, M::ShipMenuState, M::SellUpgradeMenuClose);
    t(M::ShipMenuState, M::BuyShipMenuState, M::BuyShipMenuOpen);
    t(M::BuyShipMenuState, M::ShipMenuState, M::BuyShipMenuClose);
    t(M::BuyUpgradeMenuState, "PremiumShop", M::BuyPremiumMenu);
    t(M::BuyShipMenuState, "PremiumShop", M::BuyPremiumMenu);
    t(M::ShipMenuState, "Elsewhere", "Slow", 1.0f);
    g->layers.push_back(base);
    for (auto name :
         {M::BuyUpgradeMenuOpen, M::BuyUpgradeMenuClose, M::SellUpgradeMenuOpen,
          M::SellUpgradeMenuClose, M::BuyShipMenuOpen, M::BuyShipMenuClose, M::BuyPremiumMenu})
        g->triggers.emplace_back(name);
    g->triggers.emplace_back("Slow");
    return g;
}

class ShopSceneTest : public ProgressionTest {
protected:
    void SetUp() override {
        ProgressionTest::SetUp();
        rt.CreateObject("UpdateManager").AddComponent<UpdateManager>();
        SceneObject& cam = rt.CreateObject("Camera");
        cam.AddComponent<Camera>();
        SceneObject& canvas = rt.CreateObject("Canvas");
        menu = &canvas.AddComponent<StateMachine>(ShopGraph());
        audio = &canvas.AddComponent<SoundSource>();
    }
    TextLabel* Label(const std::string& name, SceneObject& parent) {
        return &rt.CreateObject(name, &parent).AddComponent<TextLabel>();
    }
    Button* MakeButton(const std::string& name, SceneObject& parent) {
        return &rt.CreateObject(name, &parent).AddComponent<Button>();
    }
    // Lets the menu state machine take a fired trigger.
    void Settle() { driver.Step(); }
    [[nodiscard]] const std::string& MenuState() const { return menu->CurrentStateName(0); }

    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    StateMachine* menu = nullptr;
    SoundSource* audio = nullptr;
    AudioClipRef upgradeSound = MakeAudioClip("upgrade", 0.5f);
    AudioClipRef buttonSound = MakeAudioClip("button", 0.1f);
};

} // namespace dl::test
