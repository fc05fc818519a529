/*
 * Plays in one of two ways: Drive makes run decisions through the shared actions, while Play works
 * the scene's buttons and returns the lane to steer for. Play is meant to be called every frame;
 * it presses only when the menu is settled and the gap since the last press has passed. Outside
 * play it leaves the choice to Menus, which may hand it to Shop. A shop trip spans many calls,
 * each doing one step, with its progress kept in shopped_ and shopRow_.
 */
#include "app/common/Autopilot.h"

#include <algorithm>

#include "app/common/Actions.h"
#include "app/common/AutopilotPlan.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MenuNames.h"
#include "core/ShipGlobals.h"
#include "platform/Button.h"
#include "platform/EventSystem.h"
#include "platform/SceneObject.h"
#include "platform/ScrollSnap.h"
#include "platform/StateMachine.h"
#include "progression/ShopItemUpgrades.h"
#include "progression/Variables.h"
#include "scene/MainScene.h"
#include "scene/ScreenSwitcher.h"
#include "ship/Ship.h"

namespace dl::app {

namespace {

// Seconds of real time between two presses: the menus take their time to change.
constexpr double kPressGap = 0.35;

} // namespace

float Autopilot::ChooseLane(const TrackAhead& ahead) const {
    return PlanLane(ahead).lane;
}

float Autopilot::Steer(const scene::RunScene& scene) {
    return course_.Steer(scene);
}

void Autopilot::Drive(scene::RunScene& scene, double realTime) {
    if (realTime < nextDecision_ || !scene.flow)
        return;
    // With the initial 1.0, a first decision at 1.0 s puts the next at 2.5 s or later. A call
    // without a flow returns earlier and uses up no wait.
    nextDecision_ = realTime + 1.5;
    switch (GameFlow::CurrentRunState()) {
    case RunState::Menu:
        ApplyAction(Action::Start, scene);
        break;
    case RunState::Dead:
        ApplyAction(Variables::Globals::premiumCurrency >= scene.flow->GetRespawnPrice()
                        ? Action::Resume
                        : Action::Stop,
                    scene);
        break;
    case RunState::Playing:
    case RunState::Paused:
    case RunState::Resuming:
        break;
    }
}

bool Autopilot::Press(scene::MainScene& scene, Button* button, double realTime) {
    if (!button || !scene.events || !button->IsInteractable())
        return false;
    scene.events->SetSelected(&button->Owner());
    // Set before the submit, so a submit that fails still costs the gap. A button refused above
    // costs nothing, which lets a caller try another in the same frame.
    nextPress_ = realTime + kPressGap;
    return scene.events->Submit();
}

bool Autopilot::Shop(scene::MainScene& scene, double realTime) {
    namespace N = MenuNames;
    auto& u = scene.upgrades;
    const std::string_view shown = scene.screens->ShownState();
    if (shown == N::MainMenuState) {
        if (shopped_)
            return false;
        // If the ship menu cannot be opened, the trip counts as done and false is returned, so
        // Menus can start a run in this same call.
        if (!Press(scene, scene.mainMenu.ships, realTime))
            shopped_ = true;
        return !shopped_;
    }
    if (shown == N::ShipMenuState) {
        if (!shopped_ && shopRow_ < 0) {
            // The cheapest level the wallet pays for in common currency, as the rows show it.
            for (int i = 0; i < static_cast<int>(u.rows.size()); ++i) {
                const ShopItemUpgrades* item = u.rows[static_cast<std::size_t>(i)].item;
                // The strict comparison keeps the first row on a tie: prices 300, 200, 200 choose
                // row 1.
                if (item && item->canCommonBuy &&
                    (shopRow_ < 0 ||
                     item->commonPrice <
                         u.rows[static_cast<std::size_t>(shopRow_)].item->commonPrice))
                    shopRow_ = i;
            }
            if (shopRow_ < 0)
                shopped_ = true;
        }
        if (shopped_) {
            Press(scene, u.back, realTime);
            return true;
        }
        // Without a scroll the row counts as already in view. Otherwise each call presses once
        // towards it: for row 3 with page 1 shown, next is pressed until page 3 is current, then
        // the upgrade button.
        const int page = u.scroll ? u.scroll->CurrentPage() : shopRow_;
        if (page < shopRow_)
            Press(scene, u.next, realTime);
        else if (page > shopRow_)
            Press(scene, u.previous, realTime);
        else if (!Press(scene, u.rows[static_cast<std::size_t>(shopRow_)].upgrade, realTime))
            shopped_ = true, shopRow_ = -1;
        return true;
    }
    if (shown == N::BuyUpgradeMenuState) {
        // Counted only when the submit went through; otherwise the dialog is closed. Either way
        // the trip is over, so it buys one level at most.
        if (shopRow_ >= 0 && Press(scene, u.buyCommon, realTime))
            ++purchases_;
        else
            Press(scene, u.buyClose, realTime);
        shopRow_ = -1;
        shopped_ = true;
        return true;
    }
    return false;
}

void Autopilot::Menus(scene::MainScene& scene, double realTime, double runSeconds, bool startRuns) {
    namespace N = MenuNames;
    const bool capped = runSeconds >= options_.maxRunSeconds;
    switch (GameFlow::CurrentRunState()) {
    case RunState::Paused:
        Press(scene, capped ? scene.pause.stop : scene.pause.resume, realTime);
        break;
    case RunState::Dead:
        // A resume that cannot be pressed falls through to stop, so the dead menu does not hold up
        // play.
        if (options_.resume && !capped && Press(scene, scene.dead.resume, realTime))
            break;
        Press(scene, scene.dead.stop, realTime);
        break;
    case RunState::Menu: {
        if (scene.thankYou.dialog && scene.thankYou.dialog->ActiveInHierarchy()) {
            Press(scene, scene.thankYou.confirm, realTime);
            break;
        }
        if (options_.shop && Shop(scene, realTime))
            break;
        const std::string_view shown = scene.screens->ShownState();
        if (shown == N::MainMenuState) {
            // Only a start that went through opens the next shop trip; a failed press leaves
            // shopped_ set.
            if (startRuns && Press(scene, scene.mainMenu.start, realTime))
                shopped_ = false;
        } else if (shown == N::ShipMenuState) {
            // Reached only with the shop option off, since Shop handles this screen itself.
            Press(scene, scene.upgrades.back, realTime);
        }
        break;
    }
    case RunState::Playing:
    case RunState::Resuming:
        break;
    }
}

float Autopilot::Play(scene::MainScene& scene, double realTime, double runSeconds, bool startRuns) {
    const RunState state = GameFlow::CurrentRunState();
    const bool settled = scene.run.menu && !scene.run.menu->IsInTransition(0);
    if (settled && realTime >= nextPress_) {
        if (state == RunState::Playing) {
            // Ending a capped run takes two presses: pause here, then stop from Menus once the
            // pause menu has settled.
            if (runSeconds >= options_.maxRunSeconds)
                Press(scene, scene.inRun.pause, realTime);
            else if ((GameSpeed::Globals::smoothedSpeed > options_.slowDownAbove ||
                      course_.Blocked()) &&
                     ShipGlobals::slowdownCount > 0)
                Press(scene, scene.inRun.slowDown, realTime);
        } else {
            Menus(scene, realTime, runSeconds, startRuns);
        }
    }
    // Runs whether or not a press was made, because the course counts its plan's age in calls and
    // a skipped frame would put it out of step with the ship.
    return Steer(scene.run);
}

} // namespace dl::app
