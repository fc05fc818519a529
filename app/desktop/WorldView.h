#pragma once
// The world as the desktop draws it, read from the run scene each frame: the track floor with
// the lane marks of every tile, the towers of the scenery, every row's collision volumes as
// boxes coloured by what the row is, the ship with its banking, tint and flames, and the
// bursts of a contact. Building it needs no window: the items list says what is where.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/desktop/DrawList.h"
#include "app/desktop/Geometry.h"
#include "app/desktop/ScreenFloor.h"
#include "app/desktop/View.h"
#include "platform/Material.h"
#include "platform/Math.h"

namespace dl {
class GameTags;
class SceneObject;
class ShipInterface;
namespace scene {
struct RunScene;
}
} // namespace dl

namespace dl::desktop {

enum class Thing {
    Obstacle,
    Checkpoint,
    SpeedToken,
    SlowToken,
    CoinToken,
    Ship,
    LaneMark,
    Tower,
    Spark
};

// The six obstacle families of the track, by the run state's template list a row came from.
enum class Family { None, Plain, TwoLane, Edge, Moving, Rotating, MovingRotating };

// One drawn thing, for tests and tools: where it is and how it is coloured.
struct WorldItem {
    Thing kind;
    BoxShape box;
    Color color;
    Family family = Family::None;
};

// The look of a family: each its own colour (and, in WorldView, its own shape).
[[nodiscard]] Color FamilyColor(Family family);

namespace palette {
inline constexpr Color kSky{0.05f, 0.06f, 0.13f, 1};
inline constexpr Color kTrack{0.13f, 0.15f, 0.24f, 1};
inline constexpr Color kGround{0.07f, 0.08f, 0.15f, 1};
inline constexpr Color kHaze{0.30f, 0.14f, 0.34f, 1}; // the horizon and the distance fog
inline constexpr Color kLane{0.55f, 0.75f, 1.0f, 1};
inline constexpr Color kObstacle{0.95f, 0.18f, 0.16f, 1};
inline constexpr Color kMovingObstacle{1.0f, 0.55f, 0.12f, 1};
inline constexpr Color kCheckpoint{0.25f, 0.95f, 0.45f, 1};
inline constexpr Color kSpeed{0.2f, 0.95f, 1.0f, 1};
inline constexpr Color kSlow{0.7f, 0.35f, 1.0f, 1};
inline constexpr Color kCoin{1.0f, 0.85f, 0.15f, 1};
inline constexpr Color kHull{0.82f, 0.88f, 0.98f, 1};
inline constexpr Color kFlame{1.0f, 0.6f, 0.2f, 0.8f};
} // namespace palette

// The colour of a row by its tags (and, for obstacles, whether it moves or turns).
[[nodiscard]] Color RowColor(const GameTags& tags, bool animated);
// The colour a blink material stands for: the row it came from ("Row" + the template's name),
// or its own tint.
[[nodiscard]] Color BlinkColor(const Material& material);
// The hull's colour this frame: its own, or tinted while its blink slot holds another material
// (a contact blink, the invincibility after a paid resume).
[[nodiscard]] Color HullColor(const ShipInterface& model);
// Ship `id`'s own hull colour, or that tinted by `tint` when it is not the plain hull.
[[nodiscard]] Color ShipHull(int id, Color tint = palette::kHull);
// Adds the model of ship `id` (0 to 3, each its own outline) at `at`, turned by `rotation`, as
// parts of the list's current group; `engines` (when given) gets where its flames leave it.
void ShipModel(DrawList& list, int id, Vec3 at, const Quat& rotation, Color tint = palette::kHull,
               std::vector<Vec3>* engines = nullptr);

// The hangar's showcase: the ships of its pages side by side round `selected` (the showcase's
// own position in pages, which glides as the player pages), the middle one turning slowly, seen
// by ShowcaseCamera (and ordered for it).
void BuildShowcase(DrawList& list, float selected, int ships, double realTime);
[[nodiscard]] Camera ShowcaseCamera();

// A convex polygon of a few vertices (a triangle cut by up to six planes).
struct ClipPolygon {
    Vertex v[12];
    int n = 0;
};

class WorldView {
public:
    // Where the track's floor lies (the rows stand on it).
    static constexpr float kFloorY = -0.32f;

    // Rebuilds the picture for this frame. `realTime` drives the purely visual motion (token
    // spin, flame flicker, burst sparks), so it goes on while the game is paused.
    void Build(const scene::RunScene& scene, double realTime);

    // Distance fog, baked into the vertex colours: from `start` units from the eye the world
    // fades toward the haze, gone by `end` (glowing parts fade out instead).
    static constexpr float kFogStart = 24;
    static constexpr float kFogEnd = 62;
    // Orders the parts far to near for an eye at `eye` and bakes the fog into what is left to
    // draw; with `depthBuffer`, bakes it into the pass meshes instead.
    void Prepare(Vec3 eye, bool depthBuffer = false);

    // Everything, in parts and groups (see DrawList).
    [[nodiscard]] const DrawList& List() const { return list_; }
    // The track's surface, a plane below everything else: the renderer draws it in screen
    // space (ScreenStrip) under the world, so it is not among the parts.
    [[nodiscard]] static FlatStrip Surface();
    [[nodiscard]] static Fog SurfaceFog() { return {kFogStart, kFogEnd, palette::kHaze}; }
    [[nodiscard]] const Mesh& Opaque() const { return list_.Of(Pass::Opaque); }
    // Closed boxes only (towers, obstacles, marks): drawn with their back faces culled.
    [[nodiscard]] const Mesh& Solid() const { return list_.Of(Pass::Solid); }
    // Drawn blended, after the rest.
    [[nodiscard]] const Mesh& Glow() const { return list_.Of(Pass::Glow); }
    [[nodiscard]] const std::vector<WorldItem>& Items() const { return items_; }
    [[nodiscard]] float ShipX() const { return shipX_; }

private:
    void Track(const scene::RunScene& scene);
    void Scenery(const scene::RunScene& scene);
    void Rows(const scene::RunScene& scene, float time);
    void Ship(const scene::RunScene& scene, float time);
    void Bursts(const scene::RunScene& scene, double realTime);
    void Add(Thing kind, const BoxShape& box, Color color, bool glow = false,
             Layer layer = Layer::Standing);
    // Starts a group of the list (see DrawList::Group).
    void Begin(const BoxShape& frame, Layer layer = Layer::Standing);
    // A box of the current group, in the pieces of it that lie outside the group's boxes so
    // far (turned alike): no two pieces of a group cut into each other.
    void Solid(const BoxShape& box, Color color);
    // The same for a glowing box, which the group's later boxes are not cut by.
    void GlowAround(const BoxShape& box, Color color);
    // A glowing triangle, in the pieces of it outside the group's boxes.
    void GlowAround(const std::array<Vertex, 3>& triangle);
    void Gate(const BoxShape& volume, Color color);
    void Obstacle(Family family, const BoxShape& box, float time);
    void Token(Thing kind, const BoxShape& box, Color color, float time);

    int quality_ = 3; // the player's graphics quality: 1 low, 2 medium, anything else high
    DrawList list_;
    std::vector<BoxShape> solids_;                  // the current group's boxes
    std::vector<BoxShape> pieces_, cut_;            // Solid's, kept for their capacity
    std::vector<std::pair<BoxShape, Color>> glows_; // a row's lights, drawn after its boxes
    std::vector<std::array<Vertex, 3>> fins_;       // and its fins
    std::vector<Vec3> engines_;                     // the ship's, this frame
    std::vector<ClipPolygon> clipped_, clipNext_;   // a fin's pieces, kept for their capacity
    std::vector<WorldItem> items_;
    float shipX_ = 0;
    // When each burst in sight began, and this frame's list (swapped in; both keep capacity).
    std::vector<std::pair<const SceneObject*, double>> burstBirth_, burstSeen_;
    // A number for each object in sight, in the order they came into it: the same run looks
    // the same every time (an address would differ).
    struct Known {
        const SceneObject* object;
        std::uint32_t serial;
        bool seen;
    };
    [[nodiscard]] std::uint32_t Serial(const SceneObject* object);
    std::vector<Known> known_;
    std::uint32_t nextSerial_ = 0;
};

} // namespace dl::desktop
