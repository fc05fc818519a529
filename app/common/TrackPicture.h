#pragma once
// What is on the track: as a list of glyphs over lanes for the terminal to draw, and as the
// collision volumes ahead with their motion for the autopilot to read.
#include <string>
#include <vector>

namespace dl {
class GameFlow;
class SceneObject;
} // namespace dl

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
// now.
[[nodiscard]] TrackPicture Picture(const scene::RunScene& scene);

// A collision volume ahead of the ship as a player sees it coming: where it is, how big it will
// be once it has grown to full size (rows fade in small far ahead), and how it moves.
struct TrackBox {
    float x = 0, y = 0, z = 0;                        // centre now
    float halfX = 0.35f, halfY = 0.5f, halfZ = 0.15f; // half extents at full size
    float angle = 0;                                  // radians about z, now
    float spin = 0;                                   // radians per second about z
    float slide = 0; // units per second along x, signed the way it goes now; it turns back
                     // once its row has passed x = -1 or 1
    float rowX = 0;  // x of the row it belongs to (the sliding row turns, not the box)
    char glyph = glyphs::kPlain;
    bool obstacle = true;
};

// The player's own ship: where it is, how fast it drifts sideways, how big it is and how it
// steers (the side speed its upgrades give).
struct ShipView {
    float x = 0, velocity = 0;
    float target = 0; // the x it steers for now
    float y = 0, z = 0;
    float halfX = 0.2f, halfY = 0.2f, halfZ = 0.3f;
    float maxSpeed = 3, smoothing = 20;
    float shields = 50, maxShield = 50;
};

struct TrackAhead {
    std::vector<TrackBox> boxes; // obstacles, tokens and checkpoints still to meet
    ShipView ship;
    float speed = 8; // the run's speed as shown (m/s): how fast the rows come
    float goal = 0;  // the speed it closes on (a slow-down, a token or a hit moved it), 0: `speed`
    bool ramps = false; // the run is under way, and its speed creeps up as it goes
};

// What the ship will meet, read off the scene: the volumes of every row and token not yet
// passed or touched.
[[nodiscard]] TrackAhead LookAhead(const scene::RunScene& scene);
// The same into `ahead`, reusing its room.
void LookAhead(const scene::RunScene& scene, TrackAhead& ahead);
// The volumes of one row (or token, or checkpoint) still to meet, appended to `boxes`.
void ReadRow(const SceneObject& row, const GameFlow* flow, std::vector<TrackBox>& boxes);

} // namespace dl::app
