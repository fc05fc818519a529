#pragma once
// What is on the track as a list of glyphs over lanes: what the terminal draws and what the
// autopilot reads ahead.
#include <string>
#include <vector>

namespace dl::scene {
struct RunScene;
}

namespace dl::app {

// The glyph of each kind of track object: obstacles by family, then the rest.
namespace glyphs {
inline constexpr char kPlain = '#';
inline constexpr char kTwoLane = '%';
inline constexpr char kEdge = 'H';
inline constexpr char kMoving = '~';
inline constexpr char kRotating = '+';
inline constexpr char kMovingRotating = '*';
inline constexpr char kCheckpoint = '=';
inline constexpr char kCoin = '$';
inline constexpr char kSpeed = '>';
inline constexpr char kSlow = 'v';
} // namespace glyphs

// What the glyphs stand for, as one line for a legend.
[[nodiscard]] const char* GlyphLegend();

struct TrackGlyph {
    float x = 0; // across the track: lanes at -1, 0, 1
    float z = 0; // ahead of the ship
    char glyph = glyphs::kPlain;
    int lanes = 1; // how many lanes it covers from x (2 for a two-lane row, 3 for an edge row)
    bool obstacle = false; // hitting it damages the ship
};

struct TrackPicture {
    std::vector<TrackGlyph> glyphs;
    float shipX = 0;
    std::vector<std::string> status; // lines under the track
};

// One glyph per collision volume of every checkpoint, row and token, over the lanes it covers
// now, or (lookAhead) over those it will cover as it passes the ship.
[[nodiscard]] TrackPicture Picture(const scene::RunScene& scene, bool lookAhead = false);

} // namespace dl::app
