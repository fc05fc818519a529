/*
 * Turns display settings into either a swap interval or a sleep time per frame, and bounds the
 * measured frame time.
 */
#include "app/desktop/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace dl::desktop {

Pacing PacingFor(const DisplayState& d) {
    if (d.vSyncCount > 0)
        return {std::min(d.vSyncCount, 4), 0};
    if (d.targetFrameRate > 0)
        return {0, 1.0 / d.targetFrameRate};
    return {1, 0};
}

Pacing WithoutSwapControl(Pacing p, double refreshRate) {
    if (p.swapInterval <= 0)
        return p;
    const double hz = refreshRate > 0 && std::isfinite(refreshRate) ? refreshRate : 60.0;
    // Interval 2 at 60 Hz becomes 2 / 60, about 0.033 s a frame.
    return {0, std::max(p.minFrame, p.swapInterval / hz)};
}

float FrameStep(double seconds) {
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0))
        return 0;
    return static_cast<float>(std::min(seconds, static_cast<double>(kMaxFrameStep)));
}

} // namespace dl::desktop
