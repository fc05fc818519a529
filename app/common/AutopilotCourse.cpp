#include "app/common/AutopilotCourse.h"

#include <algorithm>
#include <cmath>

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "platform/SceneObject.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::app {

namespace {

// How far the ship and the rows may be from where the plan had them before it is made again:
// the plan plays the ship exactly, so anything more means the game went another way.
constexpr float kOffX = 0.002f; // units across the track
constexpr float kOffV = 0.02f;  // units per second
constexpr float kOffZ = 0.01f;  // units along the track (the run speeds up as it goes)
// A plan is made again after this many frames even when nothing new came.
constexpr int kOldAge = 120;
// A plan that meets an obstacle is made again in full after this many frames, and looks for a
// way out every few between: a hit no way avoided seldom becomes avoidable a moment later.
constexpr int kHardEvery = 36;
constexpr int kWayOutEvery = 9;

} // namespace

float Course::Steer(const scene::RunScene& scene) {
    if (!scene.ship || !scene.obstacles)
        return 0;
    if (GameFlow::CurrentRunState() != RunState::Playing) {
        planned_ = false;
        return lane_;
    }
    ++age_;
    ++sinceHard_;
    const Need need = planned_ ? Due(scene) : Need::Plan;
    if (need != Need::Nothing)
        Replan(scene, need);
    lane_ = static_cast<float>(planner_.LaneAt(age_));
    return lane_;
}

Course::Need Course::Due(const scene::RunScene& scene) {
    // The ship off where the plan had it (or not steering for the lane asked for).
    const Ship& ship = *scene.ship;
    if (std::fabs(ship.shipPositionX - planner_.XAt(age_)) > kOffX ||
        std::fabs(ship.currentVelocityX - planner_.VAt(age_)) > kOffV ||
        ShipGlobals::shipMoveTarget != lane_)
        return Need::Plan;
    // A hit (the shields mend by themselves, so only a drop counts).
    if (ShipGlobals::health != health_ || ShipGlobals::shields < shields_)
        return Need::Plan;
    shields_ = ShipGlobals::shields;
    // The rows come at the speed of the plan.
    if (anchored_) {
        const SceneObject* anchor = anchor_.Get();
        if (!anchor || std::fabs(anchorZ_ - anchor->localPosition.z - planner_.Came(age_)) > kOffZ)
            return Need::Plan;
    }
    // A plan that meets an obstacle looks for a way out every few frames (with whatever came
    // into view meanwhile), and is made again in full now and then.
    if (!clear_) {
        if (age_ < std::max(kPlanFrames, kWayOutEvery))
            return Need::Nothing;
        return sinceHard_ >= kHardEvery ? Need::Plan : Need::WayOut;
    }
    // What the plan saw beyond its horizon is coming into view, or it is old: it is kept as far
    // as it stays clear.
    if (age_ >= dueAt_ || age_ >= kOldAge || SeeNewRows(scene))
        return Need::Amend;
    return Need::Nothing;
}

bool Course::SeeNewRows(const scene::RunScene& scene) {
    const auto& rows = scene.obstacles->Children();
    if (rows.empty())
        return false;
    const SceneObject* last = lastRow_.Get();
    if (rows.back() == last)
        return false;
    // Rows are added at the end; the ones after the newest already read are new.
    if (!last)
        return true;
    const auto it = std::find(rows.rbegin(), rows.rend(), last);
    if (it == rows.rend())
        return true;
    fresh_.clear();
    for (auto row = it.base(); row != rows.end(); ++row)
        ReadRow(**row, scene.flow, fresh_);
    lastRow_ = rows.back();
    for (const TrackBox& b : fresh_)
        dueAt_ = std::min(dueAt_, planner_.Matters(b, age_));
    return age_ >= dueAt_;
}

void Course::Replan(const scene::RunScene& scene, Need need) {
    LookAhead(scene, ahead_);
    if (need == Need::WayOut) {
        clear_ = planner_.Escape(ahead_, age_).clear;
    } else if (need == Need::Amend) {
        clear_ = planner_.Amend(ahead_, age_).clear;
        sinceHard_ = 0;
    } else {
        // The last plan met an obstacle: this one likely will too, unless the hit came.
        const bool hit = ShipGlobals::health != health_ || ShipGlobals::shields < shields_;
        const bool hard = planned_ && !clear_ && !hit;
        clear_ = planner_.Plan(ahead_, hard ? Planner::Effort::Hard : Planner::Effort::Quick).clear;
        sinceHard_ = 0;
    }
    ++plans_;
    planned_ = true;
    age_ = 0;
    dueAt_ = planner_.DueAt();
    health_ = ShipGlobals::health;
    shields_ = ShipGlobals::shields;
    const auto& rows = scene.obstacles->Children();
    lastRow_ = rows.empty() ? nullptr : rows.back();
    anchor_ = lastRow_;
    anchored_ = !rows.empty();
    anchorZ_ = anchored_ ? rows.back()->localPosition.z : 0.0f;
}

} // namespace dl::app
