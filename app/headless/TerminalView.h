#pragma once
// Draws the track as text: three lanes seen from above, the ship at the bottom, rows coming
// down from the horizon. What the headless runner shows in a terminal.
#include <string>
#include <vector>

namespace dl::headless {

struct TrackGlyph {
    float x = 0; // across the track: lanes at -1, 0, 1
    float z = 0; // ahead of the ship
    char glyph = '#';
    int lanes = 1; // how many lanes it covers from x (2 for a two-lane row, 3 for an edge row)
};

struct TrackPicture {
    std::vector<TrackGlyph> glyphs;
    float shipX = 0;
    std::vector<std::string> status; // lines under the track
};

class TerminalView {
public:
    explicit TerminalView(int rows = 20, float horizon = 50.0f) : rows_(rows), horizon_(horizon) {}
    // The picture as text lines (no control codes).
    [[nodiscard]] std::vector<std::string> Render(const TrackPicture& picture) const;

private:
    int rows_;
    float horizon_;
};

} // namespace dl::headless
