#pragma once
// Plays the run without a person: picks the lane that stays clear of the rows coming within
// reach (reaching for tokens when that is safe), starts runs from the menu, buys a resume when
// it can afford one and otherwise ends the run. The window and the terminal both let it play.
#include "app/common/TrackPicture.h"

namespace dl::app {

class Autopilot {
public:
    // The lane (-1, 0, 1) to steer for, given what is ahead (a look-ahead picture).
    [[nodiscard]] float ChooseLane(const TrackPicture& picture, float shipX) const;
    // Run-state decisions: starts, resumes and stops, at most one every so often, through the
    // same actions a player's keys make.
    void Drive(scene::RunScene& scene, double realTime);

private:
    double nextDecision_ = 1.0;
};

} // namespace dl::app
