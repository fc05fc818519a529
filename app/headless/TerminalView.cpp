#include "app/headless/TerminalView.h"

#include <cmath>

namespace dl::headless {

namespace {
constexpr int kLaneWidth = 5;
constexpr int kWidth = 3 * kLaneWidth + 2;

int Column(float x) {
    // Lane centres at -1, 0, 1; 1 is an inner border column.
    return 1 + static_cast<int>(std::lround((x + 1.0f) * kLaneWidth)) + kLaneWidth / 2;
}
} // namespace

std::vector<std::string> TerminalView::Render(const TrackPicture& picture) const {
    std::vector<std::string> grid(static_cast<std::size_t>(rows_), std::string(kWidth, ' '));
    for (auto& line : grid) {
        line.front() = '|';
        line.back() = '|';
    }
    const float rowDepth = horizon_ / static_cast<float>(rows_ - 1);
    for (const TrackGlyph& g : picture.glyphs) {
        if (g.z < 0 || g.z > horizon_)
            continue;
        const int row = rows_ - 2 - static_cast<int>(std::floor(g.z / rowDepth));
        if (row < 0 || row >= rows_ - 1)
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
    grid.insert(grid.end(), picture.status.begin(), picture.status.end());
    return grid;
}

} // namespace dl::headless
