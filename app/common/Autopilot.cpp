#include "app/common/Autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/common/Actions.h"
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

// The plan looks three seconds ahead in steps of kStep. The ship is tracked in eighths of a
// lane: a lane change takes about eight steps (0.4 s), and on the way the ship touches a row in
// the lane it leaves until it is past the middle, and one in the lane it enters from a little
// before the middle (a block reaches 0.55 from its lane's middle, the ship included).
constexpr float kStep = 0.045f;
constexpr int kSteps = 60;
constexpr int kQuarters = 8; // positions per lane
constexpr int kPositions = 2 * kQuarters + 1;
constexpr float kReach = 0.6f;
// A row is dangerous this long before and after its middle passes the ship's.
constexpr float kDanger = 0.08f;
// Seconds of real time between two presses: the menus take their time to change.
constexpr double kPressGap = 0.35;

struct Grid {
    std::array<std::array<bool, 3>, kSteps + 1> blocked{};
    std::array<std::array<float, 3>, kSteps + 1> reward{};
};

float TokenValue(char glyph) {
    switch (glyph) {
    case glyphs::kCoin:
        return 3;
    case glyphs::kSlow:
        return 2;
    case glyphs::kSpeed:
        return 0.5f;
    default:
        return 0;
    }
}

Grid Read(const TrackPicture& ahead) {
    Grid grid;
    const float speed = std::max(GameSpeed::Globals::smoothedSpeed, 1.0f);
    for (const TrackGlyph& g : ahead.glyphs) {
        if (g.z < -0.6f)
            continue; // behind the ship
        const float arrival = g.z / speed;
        const int lo = std::max(static_cast<int>(std::lround(g.x)), -1);
        const int hi = std::min(static_cast<int>(std::lround(g.x)) + g.lanes - 1, 1);
        for (int k = 0; k <= kSteps; ++k) {
            const float t = static_cast<float>(k) * kStep;
            const float gap = std::fabs(t - arrival);
            for (int lane = lo; lane <= hi; ++lane) {
                if (g.obstacle && gap <= kDanger + kStep * 0.5f)
                    grid.blocked[k][lane + 1] = true;
                else if (!g.obstacle && gap <= kStep * 0.5f)
                    grid.reward[k][lane + 1] += TokenValue(g.glyph);
            }
        }
    }
    return grid;
}

// The lane middles at or below and at or above position q.
int LowLaneOf(int q) {
    return q >= 0 ? q / kQuarters : -((-q + kQuarters - 1) / kQuarters);
}
int HighLaneOf(int q) {
    return q >= 0 ? (q + kQuarters - 1) / kQuarters : -(-q / kQuarters);
}

// The lanes a ship at position q (in eighths of a lane) touches a row in: -2 for none.
int LowLane(int q) {
    const int lane = LowLaneOf(q);
    const float past = static_cast<float>(q - lane * kQuarters) / kQuarters;
    return past < kReach ? lane : -2;
}
int HighLane(int q) {
    const int lane = HighLaneOf(q);
    const float before = static_cast<float>(lane * kQuarters - q) / kQuarters;
    return before < kReach ? lane : -2;
}

} // namespace

float Autopilot::ChooseLane(const TrackPicture& ahead, float shipX) const {
    const Grid grid = Read(ahead);
    auto blocked = [&](int k, int q) {
        const int lo = LowLane(q), hi = HighLane(q);
        return (lo >= -1 && grid.blocked[k][lo + 1]) || (hi >= -1 && grid.blocked[k][hi + 1]);
    };
    // Backwards over the steps: the best value of being at q at step k. Surviving a step is
    // worth more than any token, so the plan is the safest one, then the richest.
    constexpr float kSurvive = 100;
    std::array<std::array<float, kPositions>, kSteps + 1> value{};
    std::array<std::array<int, kPositions>, kSteps + 1> next{};
    for (int k = kSteps; k >= 0; --k) {
        for (int i = 0; i < kPositions; ++i) {
            const int q = i - kQuarters;
            if (blocked(k, q)) {
                value[k][i] = kSurvive * static_cast<float>(k);
                next[k][i] = i;
                continue;
            }
            const bool centred = q % kQuarters == 0;
            float here = centred ? grid.reward[k][q / kQuarters + 1] : 0;
            if (k == kSteps) {
                value[k][i] = kSurvive * static_cast<float>(k + 1) + here;
                next[k][i] = i;
                continue;
            }
            float best = -1e9f;
            int bestNext = i;
            for (int move : {0, -1, 1}) {
                if (move == 0 && !centred)
                    continue; // the ship does not stop between lanes
                const int j = i + move;
                if (j < 0 || j >= kPositions)
                    continue;
                // A move costs a little, and more the later it comes: of two plans as safe,
                // the one that leaves a closing lane early wins.
                const float v =
                    value[k + 1][j] - (move != 0 ? 0.02f + 0.002f * static_cast<float>(k) : 0.0f);
                if (v > best) {
                    best = v;
                    bestNext = j;
                }
            }
            value[k][i] = here + best;
            next[k][i] = bestNext;
        }
    }
    const int start =
        std::clamp(static_cast<int>(std::lround(shipX * kQuarters)), -kQuarters, kQuarters);
    // Steer the way the plan's first move goes: for the next lane's middle that way (the plan is
    // made again next frame, so a move that turns back half way is steered as it comes).
    const int i = start + kQuarters;
    const int first = next[0][i];
    if (first < i)
        return static_cast<float>(LowLaneOf(start - 1));
    if (first > i)
        return static_cast<float>(HighLaneOf(start + 1));
    return static_cast<float>(LowLaneOf(start));
}

void Autopilot::Drive(scene::RunScene& scene, double realTime) {
    if (realTime < nextDecision_ || !scene.flow)
        return;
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
        if (!Press(scene, scene.mainMenu.ships, realTime))
            shopped_ = true;
        return !shopped_;
    }
    if (shown == N::ShipMenuState) {
        if (!shopped_ && shopRow_ < 0) {
            // The cheapest level the wallet pays for in common currency, as the rows show it.
            for (int i = 0; i < static_cast<int>(u.rows.size()); ++i) {
                const ShopItemUpgrades* item = u.rows[static_cast<std::size_t>(i)].item;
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
            if (startRuns && Press(scene, scene.mainMenu.start, realTime))
                shopped_ = false;
        } else if (shown == N::ShipMenuState) {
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
            if (runSeconds >= options_.maxRunSeconds)
                Press(scene, scene.inRun.pause, realTime);
            else if (GameSpeed::Globals::smoothedSpeed > options_.slowDownAbove &&
                     ShipGlobals::slowdownCount > 0)
                Press(scene, scene.inRun.slowDown, realTime);
        } else {
            Menus(scene, realTime, runSeconds, startRuns);
        }
    }
    if (!scene.run.ship)
        return 0;
    return ChooseLane(Picture(scene.run, true), scene.run.ship->shipPositionX);
}

} // namespace dl::app
