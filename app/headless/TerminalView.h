#pragma once
// Draws the track as text: three lanes seen from above, the ship at the bottom, rows coming
// down from the horizon, the status lines under it, all fitted to the terminal's size.
#include <string>
#include <vector>

#include "app/common/TrackPicture.h"

namespace dl::headless {

class TerminalView {
public:
    // Below this the picture cannot be told apart: the view says the terminal is too small.
    static constexpr int kMinTrackRows = 8;
    static constexpr int kMinColumns = 40;
    static constexpr int kMaxTrackRows = 50;

    explicit TerminalView(float horizon = 50.0f) : horizon_(horizon) {}

    // The picture as text lines (no control codes) for a terminal of `rows` x `columns`: at most
    // `rows` lines, none longer than `columns` - 1 (a character in the last column makes some
    // terminals scroll). The track takes the rows the status lines leave.
    [[nodiscard]] std::vector<std::string> Render(const app::TrackPicture& picture, int rows,
                                                  int columns) const;

private:
    float horizon_;
};

} // namespace dl::headless
