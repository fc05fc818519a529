#pragma once
// How the window paces its frames from what the game asks of the display (vertical sync count,
// target frame rate), and the frame step handed to the runtime.
#include "platform/Display.h"

namespace dl::desktop {

struct Pacing {
    int swapInterval = 1; // 0 off, 1 every refresh, 2 every second refresh
    double minFrame = 0;  // seconds a frame takes at least (a cap by sleeping); 0: none
};

// The game's settings: a vertical sync count wins; else a target frame rate caps by sleeping;
// else (the platform's default) every refresh.
[[nodiscard]] Pacing PacingFor(const DisplayState& display);

// When the driver refuses the swap interval: sleep to the same rate instead. `refreshRate` 0
// (unknown) counts as 60 Hz.
[[nodiscard]] Pacing WithoutSwapControl(Pacing pacing, double refreshRate);

// The real time of a frame as the runtime gets it: never negative, and a hitch (a dragged
// window, a breakpoint) counts as at most kMaxFrameStep so the run does not leap ahead.
inline constexpr float kMaxFrameStep = 0.1f;
[[nodiscard]] float FrameStep(double seconds);

} // namespace dl::desktop
