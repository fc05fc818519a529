#pragma once
// The autopilot's steering: a plan over the next second or so, made the way a good player
// thinks ahead. It plays the ship forward frame by frame as the ship really moves (steering for
// a lane, easing in, banking), every row and token as it really moves (sliding blocks turning
// at the edges, bars turning), and tries every way of switching lanes every few frames; the
// safest way through wins, then the one that picks up the most, then the calmest.
#include "app/common/TrackPicture.h"

namespace dl::app {

struct PlanResult {
    float lane = 0;          // the lane (-1, 0, 1) to steer for now
    bool clear = true;       // the plan meets no obstacle over its horizon
    float firstHitTime = -1; // seconds ahead of the first hit the best plan cannot avoid
};

// The plan over `horizon` seconds, in frames of 1/60 s; its first choice holds for the next
// kPlanFrames frames, when the next plan takes over.
inline constexpr int kPlanFrames = 3;
[[nodiscard]] PlanResult PlanLane(const TrackAhead& ahead, float horizon = 2.5f);

} // namespace dl::app
