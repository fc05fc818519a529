/*
 * Turns a track picture into plain text lines, or into a wrapped notice when the terminal is too
 * small. The track is a fixed-width grid, filled in order: borders, glyphs, then the ship on the
 * bottom row, which glyphs never reach. Status lines follow, cut to the width. Nothing is kept
 * between calls except the horizon, which sets how much depth one row covers.
 */
#include "app/headless/TerminalView.h"

#include <algorithm>
#include <cmath>

namespace dl::headless {

namespace {
constexpr int kLaneWidth = 5;
constexpr int kWidth = 3 * kLaneWidth + 2;

// Positions -1, 0 and 1 give columns 3, 8 and 13, the middles of lanes five wide between borders
// at 0 and 16.
int Column(float x) {
    // Lane centres at -1, 0, 1; 1 is an inner border column.
    return 1 + static_cast<int>(std::lround((x + 1.0f) * kLaneWidth)) + kLaneWidth / 2;
}

// Cuts a text into lines of at most `width` characters at the spaces.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        // The extra 1 is the joining space; a word that starts a line is taken whatever its
        // length.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    // Only a single word longer than the width is cut here, and its tail is lost.
    for (auto& l : lines)
        l.resize(std::min(l.size(), width));
    return lines;
}

} // namespace

std::vector<std::string> TerminalView::Render(const app::TrackPicture& picture, int rows,
                                              int columns) const {
    const int statusRows = static_cast<int>(picture.status.size());
    const int trackRows = std::min(rows - statusRows, kMaxTrackRows);
    // Clamped before the cast, since a negative int would become a huge size.
    const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 0));
    if (trackRows < kMinTrackRows || columns < kMinColumns) {
        const std::string text = "Terminal too small: " + std::to_string(columns) + "x" +
                                 std::to_string(rows) + ", the game needs at least " +
                                 std::to_string(kMinColumns) + "x" +
                                 std::to_string(kMinTrackRows + statusRows) + ".";
        std::vector<std::string> lines = Wrap(text, std::max<std::size_t>(width, 1));
        lines.resize(std::min(lines.size(), static_cast<std::size_t>(std::max(rows, 1))));
        return lines;
    }

    std::vector<std::string> grid(static_cast<std::size_t>(trackRows), std::string(kWidth, ' '));
    for (auto& line : grid) {
        line.front() = '|';
        line.back() = '|';
    }
    // The minimum row check above keeps this divisor from being zero.
    const float rowDepth = horizon_ / static_cast<float>(trackRows - 1);
    for (const app::TrackGlyph& g : picture.glyphs) {
        if (g.z < 0 || g.z > horizon_)
            continue;
        // With 11 track rows and a horizon of 50 a row covers 5, so z = 12 lands on row 7; z = 50
        // gives -1 and is skipped.
        const int row = trackRows - 2 - static_cast<int>(std::floor(g.z / rowDepth));
        if (row < 0 || row >= trackRows - 1)
            continue;
        for (int lane = 0; lane < g.lanes; ++lane) {
            const int centre = Column(g.x + static_cast<float>(lane));
            for (int c = centre - 1; c <= centre + 1; ++c)
                if (c > 0 && c < kWidth - 1)
                    grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = g.glyph;
        }
    }
    const int shipCol = Column(picture.shipX);
    std::string& bottom = grid.back();
    if (shipCol > 0 && shipCol < kWidth - 1)
        bottom[static_cast<std::size_t>(shipCol)] = 'A';
    for (const std::string& line : picture.status)
        grid.push_back(line.substr(0, std::min(line.size(), width)));
    return grid;
}

} // namespace dl::headless
