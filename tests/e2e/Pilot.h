#pragma once
// A player's eyes and thumb for the journeys: looks at the rows coming up, works out where a
// sliding or turning row will be when it reaches the ship, and holds the steering axis toward
// the lane that stays open longest, the way a careful player would.
#include <algorithm>
#include <cmath>

#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/HeadlessDriver.h"
#include "platform/SceneObject.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::test {

class Pilot {
public:
    static void Steer(const scene::RunScene& run, HeadlessDriver& driver) {
        constexpr float kClear = 14.0f;
        float nearest[3] = {kClear, kClear, kClear};
        bool soon[3] = {false, false, false};
        const float speed = std::max(GameSpeed::Globals::smoothedSpeed, 1.0f);
        for (const SceneObject* row : run.obstacles->Children()) {
            const auto* tags = row->GetComponent<GameTags>();
            if (!tags || !tags->Obstacle || tags->DestroyObstacle || row->IsDestroyPending())
                continue;
            const auto* mover = row->GetComponent<MovingObstacle>();
            const auto* rotor = row->GetComponent<RotatingObstacle>();
            for (const auto& c : row->Components()) {
                const auto* box = dynamic_cast<const BoxTrigger*>(c.get());
                if (!box)
                    continue;
                const BoxTrigger::WorldBox w = box->ComputeWorldBox();
                if (w.center.z < -0.6f || w.center.z > kClear)
                    continue;
                const float arrival = std::max(0.0f, w.center.z) / speed;
                const float angle = std::atan2(w.sinA, w.cosA);
                for (float dt : {-0.15f, 0.0f, 0.15f}) {
                    const float t = std::max(0.0f, arrival + dt);
                    const float a = rotor ? angle + rotor->speed * kDegToRad * t : angle;
                    const float x = mover ? MovedX(w.center.x, *mover, t) : w.center.x;
                    const float reach =
                        std::fabs(std::cos(a)) * w.halfX + std::fabs(std::sin(a)) * w.halfY;
                    for (int lane = -1; lane <= 1; ++lane)
                        if (std::fabs(static_cast<float>(lane) - x) < reach + 0.25f) {
                            const int i = lane + 1;
                            nearest[i] = std::min(nearest[i], std::max(w.center.z, 0.0f));
                            soon[i] = soon[i] || w.center.z < 3.5f;
                        }
                }
            }
        }
        const float shipX = run.ship->shipPositionX;
        const int here = static_cast<int>(std::lround(std::clamp(shipX, -1.0f, 1.0f)));
        int best = here;
        float bestScore = -1e9f;
        for (int lane = -1; lane <= 1; ++lane) {
            // The lanes on the way must stay open while the ship crosses them.
            bool reachable = true;
            for (int l = std::min(here, lane) + 1; l < std::max(here, lane); ++l)
                reachable = reachable && !soon[l + 1];
            if (!reachable)
                continue;
            const float score =
                nearest[lane + 1] - 0.25f * static_cast<float>(std::abs(lane - here));
            if (score > bestScore) {
                bestScore = score;
                best = lane;
            }
        }
        driver.SetAxis("Horizontal", static_cast<float>(best));
    }

private:
    // Where a sliding row's centre will be in t seconds: it turns at the outer lanes.
    static float MovedX(float x, const MovingObstacle& mover, float t) {
        float v = mover.left ? -mover.speed : mover.speed;
        for (int i = 0; i < 8 && t > 0; ++i) {
            const float wall = v > 0 ? 1.0f : -1.0f;
            const float toWall = v != 0 ? (wall - x) / v : 1e9f;
            if (toWall >= t || toWall < 0)
                return x + v * t;
            x = wall;
            t -= toWall;
            v = -v;
        }
        return x;
    }
};

} // namespace dl::test
