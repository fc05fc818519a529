#pragma once
// Plays the run without a person: picks the lane that stays clear of the rows coming within
// reach (reaching for tokens when that is safe), starts runs from the menu, buys a resume when
// it can afford one and otherwise ends the run.
#include "app/headless/TerminalView.h"
#include "scene/RunScene.h"

namespace dl::headless {

// What is on the track: one glyph per collision volume of every checkpoint, row and token, over
// the lanes it covers now, or (lookAhead) over those it will cover as it passes the ship.
[[nodiscard]] TrackPicture Picture(const scene::RunScene& scene, bool lookAhead = false);

class Autopilot {
public:
    // The lane (-1, 0, 1) to steer for, given what is ahead (a look-ahead picture).
    [[nodiscard]] float ChooseLane(const TrackPicture& picture, float shipX) const;
    // Run-state decisions: starts, resumes and stops, at most one every so often.
    void Drive(scene::RunScene& scene, double realTime);

private:
    double nextDecision_ = 1.0;
};

} // namespace dl::headless
