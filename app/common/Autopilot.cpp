#include "app/common/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/common/Actions.h"
#include "core/GameFlow.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"

namespace dl::app {

float Autopilot::ChooseLane(const TrackPicture& ahead, float shipX) const {
    constexpr float kClear = 14.0f; // a lane with nothing this close counts as open
    // For each lane: how far its first obstacle is, and whether the way there is clear.
    float firstObstacle[3] = {kClear, kClear, kClear};
    bool blockedSoon[3] = {false, false, false};
    bool token[3] = {false, false, false};
    for (const TrackGlyph& g : ahead.glyphs) {
        const int lo = static_cast<int>(g.x), hi = lo + g.lanes - 1;
        for (int lane = std::max(lo, -1); lane <= std::min(hi, 1); ++lane) {
            const int i = lane + 1;
            if (g.glyph == '#' && g.z > -0.5f) {
                firstObstacle[i] = std::min(firstObstacle[i], std::max(g.z, 0.0f));
                // Crossing a lane takes about a third of a second: it must stay clear that long.
                if (g.z < 3.5f)
                    blockedSoon[i] = true;
            } else if ((g.glyph == '$' || g.glyph == '>') && g.z > 0 && g.z < 8) {
                token[i] = true;
            }
        }
    }
    const int here = static_cast<int>(std::lround(std::max(-1.0f, std::min(1.0f, shipX))));
    int best = here;
    float bestScore = -1e9f;
    for (int lane = -1; lane <= 1; ++lane) {
        bool reachable = true;
        for (int l = std::min(here, lane); l <= std::max(here, lane); ++l)
            if (l != lane && l != here && blockedSoon[l + 1])
                reachable = false;
        if (!reachable)
            continue;
        float score = firstObstacle[lane + 1];
        if (token[lane + 1] && firstObstacle[lane + 1] >= kClear)
            score += 1.0f;
        score -= 0.25f * static_cast<float>(std::abs(lane - here)); // stay put when equal
        if (score > bestScore) {
            bestScore = score;
            best = lane;
        }
    }
    return static_cast<float>(best);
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

} // namespace dl::app
