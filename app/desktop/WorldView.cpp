#include "app/desktop/WorldView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/GameFlow.h"
#include "core/GameTags.h"
#include "core/MenuNames.h"
#include "core/MovingObstacle.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"

namespace dl::desktop {

namespace {

constexpr float kTileLength = 12.4f;     // the spawner's tile spacing
constexpr float kSceneryLength = 26.0f;  // and its scenery spacing
constexpr float kTrackHalfWidth = 1.75f; // the three lanes and a margin
constexpr float kHangarLift = 0.45f;     // the ship hovers this high in the menus
constexpr float kTrackEnd = 70.0f;       // past the fog's end nothing shows
// The edge rails' pieces: the fog's colour is set at their ends and changes about linearly
// along them (it grows with the distance, which beyond the fog's start is nearly the distance
// ahead), and every piece is a few more long slivers for the rasterizer.
constexpr float kRailPiece = 10.0f;

// A small number mixed from an object's serial, for the look of scenery that carries no data
// of its own.
std::uint32_t Hash(std::uint32_t serial, std::uint32_t salt) {
    auto h = (serial * 0x9e3779b9u) ^ salt;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float Unit(std::uint32_t h) {
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

bool Visible(const SceneObject& o) {
    return !o.IsDestroyPending() && o.ActiveInHierarchy();
}

} // namespace

Color RowColor(const GameTags& tags, bool animated) {
    if (tags.CheckPoint)
        return palette::kCheckpoint;
    if (tags.SpeedToken)
        return palette::kSpeed;
    if (tags.SlowToken)
        return palette::kSlow;
    if (tags.CoinToken)
        return palette::kCoin;
    return animated ? palette::kMovingObstacle : palette::kObstacle;
}

Color BlinkColor(const Material& m) {
    const std::string& n = m.Name();
    if (n.rfind("Row", 0) == 0) {
        const std::string family = n.substr(3);
        if (family == "CheckPoint")
            return palette::kCheckpoint;
        if (family == "SpeedToken")
            return palette::kSpeed;
        if (family == "SlowToken")
            return palette::kSlow;
        if (family == "CoinToken")
            return palette::kCoin;
        return palette::kObstacle;
    }
    return m.color;
}

Color HullColor(const ShipInterface& model) {
    const MeshRenderer* hull = model.shipMeshRenderer.Get();
    if (!hull)
        return palette::kHull;
    const MaterialRef blink = hull->MaterialAt(1);
    if (!blink || blink == model.defaultWFMat)
        return palette::kHull;
    return Mix(palette::kHull, BlinkColor(*blink), 0.75f);
}

void WorldView::Add(Thing kind, const BoxShape& box, Color color, bool glow, Layer layer) {
    items_.push_back({kind, box, color});
    Begin(box, layer);
    // A mark on the floor is a hair high: its top and the edge toward the camera are all that
    // show of it.
    constexpr unsigned kTopAndNear = 1u | 16u;
    if (glow)
        list_.Box(Pass::Glow, box, color);
    else if (layer == Layer::Flat)
        list_.Box(Pass::Solid, box, color, kTopAndNear);
    else
        Solid(box, color);
}

void WorldView::Begin(const BoxShape& frame, Layer layer) {
    list_.Group(frame, layer);
    solids_.clear();
}

namespace {

// The faces (as Mesh::Box counts them) of `piece`, a piece of `whole`, that lie in the faces of
// `whole`: the others lie against what was cut away, or against another piece.
unsigned OuterFaces(const BoxShape& piece, const BoxShape& whole) {
    const Vec3 d = piece.center - whole.center;
    const float c[3] = {d.x * whole.cosA + d.y * whole.sinA, -d.x * whole.sinA + d.y * whole.cosA,
                        d.z};
    const float p[3] = {piece.half.x, piece.half.y, piece.half.z};
    const float w[3] = {whole.half.x, whole.half.y, whole.half.z};
    constexpr float kNear = 1e-4f;
    unsigned faces = 0;
    const int axis[6] = {2, 2, 0, 0, 1, 1};
    for (int f = 0; f < 6; ++f) {
        const int k = axis[f];
        const float at = f % 2 == 0 ? c[k] - p[k] : c[k] + p[k];
        if (std::fabs(at - (f % 2 == 0 ? -w[k] : w[k])) < kNear)
            faces |= 1u << f;
    }
    return faces;
}

// What of `box` lies outside every one of `solids`, into `pieces`.
void Outside(const BoxShape& box, const std::vector<BoxShape>& solids,
             std::vector<BoxShape>& pieces, std::vector<BoxShape>& scratch) {
    pieces.clear();
    pieces.push_back(box);
    for (const BoxShape& solid : solids) {
        scratch.clear();
        for (const BoxShape& piece : pieces)
            Subtract(piece, solid, scratch);
        pieces.swap(scratch);
    }
}

} // namespace

void WorldView::Solid(const BoxShape& box, Color color) {
    Outside(box, solids_, pieces_, cut_);
    for (const BoxShape& piece : pieces_)
        list_.Box(Pass::Solid, piece, color, OuterFaces(piece, box));
    solids_.push_back(box);
}

namespace {

// The part of `p` where the coordinate `k` in `frame`'s axes is below (`keepBelow`) or above
// `at`.
ClipPolygon Clip(const ClipPolygon& p, const BoxShape& frame, int k, float at, bool keepBelow) {
    const auto side = [&](const Vertex& v) {
        const float dx = v.x - frame.center.x, dy = v.y - frame.center.y;
        const float c = k == 0   ? dx * frame.cosA + dy * frame.sinA
                        : k == 1 ? -dx * frame.sinA + dy * frame.cosA
                                 : v.z - frame.center.z;
        return keepBelow ? at - c : c - at; // >= 0 inside
    };
    ClipPolygon out;
    for (int i = 0; i < p.n; ++i) {
        const Vertex &a = p.v[i], &b = p.v[(i + 1) % p.n];
        const float sa = side(a), sb = side(b);
        if (sa >= 0 && out.n < 12)
            out.v[out.n++] = a;
        if ((sa >= 0) != (sb >= 0) && out.n < 12) {
            const float t = sa / (sa - sb);
            const auto at = [t](float x, float y) { return x + (y - x) * t; };
            out.v[out.n++] = {at(a.x, b.x), at(a.y, b.y), at(a.z, b.z), at(a.r, b.r),
                              at(a.g, b.g), at(a.b, b.b), at(a.a, b.a)};
        }
    }
    return out;
}

} // namespace

void WorldView::GlowAround(const std::array<Vertex, 3>& triangle) {
    // The pieces of the triangle outside each box in turn, each piece on one side of a face.
    std::vector<ClipPolygon>&pieces = clipped_, &next = clipNext_;
    pieces.resize(1);
    pieces[0].n = 3;
    std::copy(triangle.begin(), triangle.end(), pieces[0].v);
    for (const BoxShape& solid : solids_) {
        next.clear();
        const float half[3] = {solid.half.x, solid.half.y, solid.half.z};
        for (ClipPolygon rest : pieces) {
            for (int k = 0; k < 3 && rest.n >= 3; ++k) {
                for (const bool below : {true, false}) {
                    const float at = below ? -half[k] : half[k];
                    const ClipPolygon out = Clip(rest, solid, k, at, below);
                    if (out.n >= 3)
                        next.push_back(out);
                    rest = Clip(rest, solid, k, at, !below);
                }
            }
        }
        pieces.swap(next);
    }
    for (const ClipPolygon& p : pieces) {
        std::vector<Vertex>& v = list_.Part(Pass::Glow, Shape::Loose).Edit();
        for (int i = 1; i + 1 < p.n; ++i)
            v.insert(v.end(), {p.v[0], p.v[i], p.v[i + 1]});
    }
}

void WorldView::GlowAround(const BoxShape& box, Color color) {
    Outside(box, solids_, pieces_, cut_);
    // Only the faces of the whole: one piece seen through another shows no seam.
    for (const BoxShape& piece : pieces_)
        list_.Box(Pass::Glow, piece, color, OuterFaces(piece, box));
}

std::uint32_t WorldView::Serial(const SceneObject* object) {
    for (Known& k : known_)
        if (k.object == object) {
            k.seen = true;
            return k.serial;
        }
    known_.push_back({object, nextSerial_++, true});
    return known_.back().serial;
}

void WorldView::Build(const scene::RunScene& scene, double realTime) {
    list_.Clear();
    items_.clear();
    for (Known& k : known_)
        k.seen = false;
    const float time = static_cast<float>(std::fmod(realTime, 3600.0));
    quality_ = Variables::Globals::graphics;
    if (quality_ != 1 && quality_ != 2)
        quality_ = 3; // what the detail setters treat as high
    Track(scene);
    Scenery(scene);
    Rows(scene, time);
    Ship(scene, time);
    Bursts(scene, realTime);
    // The floor is drawn without depth, so it hides nothing: what reaches under it (a volume's
    // foot, a spark) is cut off here instead.
    list_.CutBelow(kFloorY);
    // Forget what is gone (its address may be reused).
    std::erase_if(known_, [](const Known& k) { return !k.seen; });
}

void WorldView::Prepare(Vec3 eye, bool depthBuffer) {
    if (depthBuffer) {
        list_.Fog(eye, kFogStart, kFogEnd, palette::kHaze);
        return;
    }
    list_.Order(eye);
    list_.FogOrdered(eye, kFogStart, kFogEnd, palette::kHaze);
}

FlatStrip WorldView::Surface() {
    return {kTrackHalfWidth, kFloorY, kTrackEnd, palette::kTrack};
}

void WorldView::Track(const scene::RunScene& scene) {
    const float y = kFloorY;
    // The track's surface never moves (the renderer draws it, see Surface); the tiles' marks
    // on it do. The ground round it is the renderer's clear colour.
    // The edge rails belong to no tile: drawn, not listed among the tiles' marks. They are too
    // low to hide anything from the camera above the track, so they go with the flat marks.
    for (float z = -10; z < kTrackEnd; z += kRailPiece)
        for (float side : {-1.0f, 1.0f}) {
            const BoxShape rail{
                {side * (kTrackHalfWidth + 0.04f), y + 0.04f, z + kRailPiece * 0.5f},
                {0.05f, 0.05f, kRailPiece * 0.5f}};
            list_.Group(rail, Layer::Flat);
            list_.Box(Pass::Solid, rail, Shade(palette::kLane, 0.8f));
        }
    if (!scene.tiles)
        return;
    for (const SceneObject* tile : scene.tiles->Children()) {
        if (!Visible(*tile))
            continue;
        // A tile's marks lie behind its own position: it goes once it has passed the ship, so
        // nothing in front of the ship ever blinks out.
        const float z = tile->Position().z;
        Add(Thing::LaneMark, {{0, y + 0.005f, z - 0.06f}, {kTrackHalfWidth, 0.005f, 0.06f}},
            Shade(palette::kLane, 0.35f), false, Layer::Flat);
        for (int dash = 0; dash < 4; ++dash) {
            const float dz = z - kTileLength * (static_cast<float>(dash) + 0.5f) / 4.0f;
            for (float x : {-0.5f, 0.5f})
                Add(Thing::LaneMark, {{x, y + 0.01f, dz}, {0.03f, 0.01f, 0.6f}}, palette::kLane,
                    false, Layer::Flat);
        }
        for (float side : {-1.0f, 1.0f})
            Add(Thing::LaneMark,
                {{side * (kTrackHalfWidth + 0.12f), y + 0.15f, z - 0.1f}, {0.08f, 0.15f, 0.1f}},
                palette::kLane);
    }
}

void WorldView::Scenery(const scene::RunScene& scene) {
    if (!scene.environments)
        return;
    for (const SceneObject* piece : scene.environments->Children()) {
        if (!Visible(*piece))
            continue;
        const float z = piece->Position().z;
        // Up to four towers a side along the stretch behind the piece's position (see the
        // tiles).
        // Fewer towers at lower quality: the scenery is what a slow device can spare.
        const std::uint32_t towers = quality_ == 1 ? 4 : quality_ == 2 ? 6 : 8;
        for (std::uint32_t k = 0; k < towers; ++k) {
            const std::uint32_t h = Hash(Serial(piece), k * 977u + 13u);
            const float side = (k % 2 == 0) ? -1.0f : 1.0f;
            const float x = side * (3.2f + 5.0f * Unit(h));
            const float height = 1.0f + 6.0f * Unit(h >> 16);
            const float width = 0.5f + 0.8f * Unit(h * 2654435761u);
            const float tz = z - kSceneryLength * (static_cast<float>(k / 2) + Unit(h >> 8)) / 4.0f;
            const Color body =
                Mix(Color{0.18f, 0.16f, 0.34f, 1}, Color{0.1f, 0.22f, 0.36f, 1}, Unit(h >> 4));
            const BoxShape tower{{x, kFloorY + height * 0.5f, tz},
                                 {width * 0.5f, height * 0.5f, width * 0.5f}};
            Add(Thing::Tower, tower, body);
            // A lit band near the top: the towers read against the dark sky.
            if (quality_ == 1)
                continue;
            const BoxShape band{{x, kFloorY + height * 0.85f, tz},
                                {width * 0.52f, 0.04f, width * 0.52f}};
            const Color lit = Mix(palette::kLane, palette::kSlow, Unit(h >> 12));
            items_.push_back({Thing::Tower, band, lit});
            Solid(band, lit);
        }
    }
}

Color FamilyColor(Family family) {
    switch (family) {
    case Family::Plain:
        return palette::kObstacle;
    case Family::TwoLane:
        return Color{0.78f, 0.08f, 0.32f, 1};
    case Family::Edge:
        return Color{0.88f, 0.22f, 0.85f, 1};
    case Family::Moving:
        return palette::kMovingObstacle;
    case Family::Rotating:
        return Color{0.42f, 0.42f, 1.0f, 1};
    case Family::MovingRotating:
        return Color{1.0f, 0.86f, 0.2f, 1};
    case Family::None:
        break;
    }
    return palette::kObstacle;
}

namespace {

Family FamilyOf(const SceneObject& row, const GameFlow* flow) {
    const auto& origin = row.Origin();
    const auto in = [&](const std::vector<TemplateRef>& list) {
        return origin && std::find(list.begin(), list.end(), origin) != list.end();
    };
    if (flow) {
        if (in(flow->ObstaclesBase))
            return Family::Plain;
        if (in(flow->ObstaclesDual))
            return Family::TwoLane;
        if (in(flow->ObstaclesEdge))
            return Family::Edge;
        if (in(flow->ObstaclesMove))
            return Family::Moving;
        if (in(flow->ObstaclesRotate))
            return Family::Rotating;
        if (in(flow->ObstaclesMoveRotate))
            return Family::MovingRotating;
    }
    // A row from elsewhere: what it does says what it is.
    const bool moving = row.GetComponent<MovingObstacle>() != nullptr;
    const bool rotating = row.GetComponent<RotatingObstacle>() != nullptr;
    return moving && rotating ? Family::MovingRotating
           : moving           ? Family::Moving
           : rotating         ? Family::Rotating
                              : Family::Plain;
}

// A point of a box at fractions (-1 to 1) of its half sizes, turned with the box about z.
Vec3 At(const BoxShape& b, float fx, float fy, float fz) {
    const float x = b.half.x * fx, y = b.half.y * fy;
    return {b.center.x + x * b.cosA - y * b.sinA, b.center.y + x * b.sinA + y * b.cosA,
            b.center.z + b.half.z * fz};
}

// A smaller box inside `b` at fractions of its half sizes, turned with it.
BoxShape Part(const BoxShape& b, Vec3 centre, Vec3 half) {
    BoxShape p = b;
    p.center = At(b, centre.x, centre.y, centre.z);
    p.half = {b.half.x * half.x, b.half.y * half.y, b.half.z * half.z};
    return p;
}

} // namespace

void WorldView::Obstacle(Family family, const BoxShape& box, float time) {
    const Color color = FamilyColor(family);
    const Color light = Mix(color, Color{1, 1, 1, 1}, 0.55f);
    const Color dark = Shade(color, 0.45f);
    items_.push_back({Thing::Obstacle, box, color, family});
    const bool detailed = quality_ >= 2;
    // Every part is cut where it meets the row's blocks, so each piece is a box of its own that
    // the list can order. Its light on the track comes once the row's blocks are all there.
    if (detailed)
        glows_.push_back(
            {Part(box, {0, -1, 0}, {1.08f, 0.05f, 1.3f}), Color{color.r, color.g, color.b, 0.35f}});
    switch (family) {
    case Family::Plain:
        // A block with a lit crown.
        Solid(box, color);
        Solid(Part(box, {0, 1, 0}, {1.0f, 0.08f, 1.05f}), light);
        break;
    case Family::TwoLane:
        // A wall across two lanes, banded like a barrier.
        Solid(box, dark);
        for (float y : {-0.55f, 0.0f, 0.55f})
            Solid(Part(box, {0, y, -0.02f}, {1.01f, 0.16f, 1.03f}), color);
        Solid(Part(box, {0, 1, 0}, {1.0f, 0.06f, 1.05f}), light);
        break;
    case Family::Edge: {
        // A block at the track's edge with a row of spikes along its top.
        Solid(box, color);
        const Vec3 up{-box.sinA, box.cosA, 0};
        for (float fx : {-0.6f, 0.0f, 0.6f}) {
            const Vec3 base = At(box, fx, 1, 0);
            const float r = std::min(box.half.x * 0.35f, box.half.z);
            const Vec3 tip = base + up * (box.half.y * 0.9f);
            const Vec3 a = At(box, fx - r / std::max(box.half.x, 1e-3f), 1, -1),
                       b = At(box, fx + r / std::max(box.half.x, 1e-3f), 1, -1),
                       c = At(box, fx + r / std::max(box.half.x, 1e-3f), 1, 1),
                       d = At(box, fx - r / std::max(box.half.x, 1e-3f), 1, 1);
            Mesh& spike = list_.Part(Pass::Opaque, Shape::Convex);
            spike.LitTriangle(a, b, tip, light);
            spike.LitTriangle(b, c, tip, light);
            spike.LitTriangle(c, d, tip, light);
            spike.LitTriangle(d, a, tip, light);
        }
        break;
    }
    case Family::Moving:
    case Family::MovingRotating: {
        Solid(box, color);
        if (family == Family::MovingRotating)
            Solid(Part(box, {0, 0, 0}, {0.18f, 1.6f, 1.4f}), dark); // the hub it turns on
        // Arrow fins on both ends, pulsing: this one slides across the lanes.
        const float pulse = 0.6f + 0.4f * std::sin(time * 8);
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 root0 = At(box, side, 0.6f, -0.9f), root1 = At(box, side, -0.6f, -0.9f);
            const Vec3 tip = At(box, side * (1 + 0.5f / std::max(box.half.x, 0.2f)), 0, -0.9f);
            const Color c{light.r, light.g, light.b, pulse};
            fins_.push_back({Vertex{root0.x, root0.y, root0.z, c.r, c.g, c.b, c.a},
                             Vertex{root1.x, root1.y, root1.z, c.r, c.g, c.b, c.a},
                             Vertex{tip.x, tip.y, tip.z, c.r, c.g, c.b, c.a}});
        }
        break;
    }
    case Family::Rotating:
        // A turning bar round a hub, with lit ends so its angle reads from afar.
        Solid(box, color);
        Solid(Part(box, {0, 0, 0}, {0.18f, 1.6f, 1.4f}), dark);
        for (float side : {-1.0f, 1.0f})
            Solid(Part(box, {side * 0.93f, 0, 0}, {0.08f, 1.1f, 1.1f}), light);
        break;
    case Family::None:
        Solid(box, color);
        break;
    }
}

void WorldView::Token(Thing kind, const BoxShape& box, Color color, float time) {
    items_.push_back({kind, box, color});
    Begin(box);
    const Vec3 c = box.center;
    const float r = std::max(box.half.x, box.half.y);
    const float spin = time * 2.5f + c.z;
    const float cs = std::cos(spin), sn = std::sin(spin);
    // Turned about the vertical axis.
    auto p = [&](float x, float y, float z) {
        return Vec3{c.x + x * cs + z * sn, c.y + y, c.z - x * sn + z * cs};
    };
    if (kind == Thing::CoinToken) {
        // A coin: an eight-sided disc.
        constexpr int kSides = 8;
        const float t = r * 0.25f;
        Mesh& coin = list_.Part(Pass::Opaque, Shape::Convex);
        for (int i = 0; i < kSides; ++i) {
            const float a0 = 6.2832f * i / kSides, a1 = 6.2832f * (i + 1) / kSides;
            const Vec3 f0 = p(r * std::cos(a0), r * std::sin(a0), t),
                       f1 = p(r * std::cos(a1), r * std::sin(a1), t);
            const Vec3 b0 = p(r * std::cos(a0), r * std::sin(a0), -t),
                       b1 = p(r * std::cos(a1), r * std::sin(a1), -t);
            coin.LitTriangle(p(0, 0, t), f0, f1, color);
            coin.LitTriangle(p(0, 0, -t), b1, b0, color);
            coin.LitQuad(f0, f1, b1, b0, Shade(color, 0.8f));
        }
    } else if (kind == Thing::SpeedToken) {
        // Two chevrons pointing down the track.
        Mesh& chevrons = list_.Part(Pass::Opaque, Shape::Loose);
        for (float dz : {-0.35f, 0.25f}) {
            const float z = r * dz;
            for (float side : {-1.0f, 1.0f}) {
                const Vec3 a = p(side * r, 0.25f * r, z - 0.5f * r),
                           b = p(side * r, -0.25f * r, z - 0.5f * r), tip = p(0, 0, z + 0.4f * r),
                           top = p(0, 0.25f * r, z + 0.4f * r);
                chevrons.LitTriangle(a, b, tip, color);
                chevrons.LitTriangle(a, tip, top, Shade(color, 0.85f));
            }
        }
    } else {
        // An hourglass: two pyramids meeting at their tips.
        for (float dir : {-1.0f, 1.0f}) {
            const Vec3 tip = p(0, 0, 0);
            const float y = dir * r;
            const Vec3 a = p(-0.7f * r, y, -0.7f * r), b = p(0.7f * r, y, -0.7f * r),
                       cc = p(0.7f * r, y, 0.7f * r), d = p(-0.7f * r, y, 0.7f * r);
            Mesh& half = list_.Part(Pass::Opaque, Shape::Convex);
            half.LitTriangle(a, b, tip, color);
            half.LitTriangle(b, cc, tip, Shade(color, 0.9f));
            half.LitTriangle(cc, d, tip, color);
            half.LitTriangle(d, a, tip, Shade(color, 0.9f));
            half.LitQuad(a, b, cc, d, Mix(color, Color{1, 1, 1, 1}, 0.4f));
        }
    }
    if (quality_ >= 2) {
        BoxShape halo = box;
        halo.half = {r * 1.3f, r * 1.3f, r * 0.15f};
        // Round the token: its far side under it, its near side over it.
        list_.Box(Pass::Glow, halo, Color{color.r, color.g, color.b, 0.25f}, 63, Shape::Back, 0);
        list_.Again(list_.LastPart(), Shape::Front, 2);
    }
}

void WorldView::Rows(const scene::RunScene& scene, float time) {
    if (!scene.obstacles)
        return;
    for (const SceneObject* row : scene.obstacles->Children()) {
        const auto* tags = row->GetComponent<GameTags>();
        if (!tags || tags->DestroyObstacle || !Visible(*row))
            continue;
        const bool animated = row->GetComponent<MovingObstacle>() != nullptr ||
                              row->GetComponent<RotatingObstacle>() != nullptr;
        const Color color = RowColor(*tags, animated);
        const Family family = tags->Obstacle ? FamilyOf(*row, scene.flow) : Family::None;
        // An obstacle row's volumes (a cross, two blocks) are one group: they cut into each
        // other.
        bool grouped = false;
        glows_.clear();
        fins_.clear();
        for (const auto& component : row->Components()) {
            const auto* trigger = dynamic_cast<const BoxTrigger*>(component.get());
            if (!trigger || !trigger->IsAlive())
                continue;
            const BoxTrigger::WorldBox w = trigger->ComputeWorldBox();
            // Rows grow in from nothing far ahead; a row still at scale 0 is not there yet.
            if (!(w.halfX > 1e-4f) || !(w.halfY > 1e-4f))
                continue;
            BoxShape box{w.center, {w.halfX, w.halfY, w.halfZ}, w.cosA, w.sinA};
            if (tags->CheckPoint) {
                Gate(box, color);
            } else if (tags->Obstacle) {
                if (!grouped)
                    Begin(box);
                grouped = true;
                Obstacle(family, box, time);
            } else {
                // Tokens bob (only for the eye: the volume stays where it is).
                const Thing kind = tags->SpeedToken  ? Thing::SpeedToken
                                   : tags->SlowToken ? Thing::SlowToken
                                                     : Thing::CoinToken;
                box.center.y += 0.06f * std::sin(time * 3 + w.center.z);
                box.half = {w.halfX * 0.6f, w.halfY * 0.6f, w.halfZ * 0.6f};
                Token(kind, box, color, time);
            }
        }
        for (const auto& [glow, color] : glows_)
            GlowAround(glow, color);
        for (const auto& fin : fins_)
            GlowAround(fin);
    }
}

void WorldView::Gate(const BoxShape& volume, Color color) {
    // A gate: two posts and a beam round a faint curtain the size of the volume.
    const Vec3 c = volume.center, h = volume.half;
    const float postHalf = 0.08f * h.y * 2;
    const BoxShape beam{{c.x, c.y + h.y * 1.6f, c.z}, {h.x, postHalf, postHalf}};
    Begin(volume);
    const bool curtain = quality_ >= 2;
    const Color faint{color.r, color.g, color.b, 0.22f};
    std::size_t curtainPart = 0;
    if (curtain) { // its far side behind the posts
        list_.Box(Pass::Glow, volume, faint, 63, Shape::Back, 0);
        curtainPart = list_.LastPart();
    }
    Solid(beam, color); // the posts run into it
    for (float side : {-1.0f, 1.0f}) {
        const BoxShape post{{c.x + side * (h.x - postHalf), c.y + h.y * 0.3f, c.z},
                            {postHalf, h.y * 1.3f, postHalf}};
        items_.push_back({Thing::Checkpoint, post, color});
        // In pieces: within the curtain, above it, and into the beam.
        const float bottom = post.center.y - post.half.y, top = c.y + h.y;
        BoxShape inside = post, above = post;
        inside.center.y = (bottom + top) * 0.5f;
        inside.half.y = (top - bottom) * 0.5f;
        const float upper = post.center.y + post.half.y;
        above.center.y = (top + upper) * 0.5f;
        above.half.y = (upper - top) * 0.5f;
        if (inside.half.y > 0)
            list_.Box(Pass::Solid, inside, color);
        if (above.half.y > 0)
            Solid(above, color);
    }
    items_.push_back({Thing::Checkpoint, beam, color});
    if (curtain) {
        items_.push_back({Thing::Checkpoint, volume, faint});
        list_.Again(curtainPart, Shape::Front, 2);
    }
}

namespace {

// The four ships of the hangar, each its own outline and colours.
struct ShipLook {
    Color hull;
    Color canopy;
};

ShipLook LookOfShip(int id) {
    switch (id) {
    case 1:
        return {Color{0.55f, 0.75f, 1.0f, 1}, Color{1.0f, 0.45f, 0.2f, 1}};
    case 2:
        return {Color{0.45f, 0.95f, 0.7f, 1}, Color{0.1f, 0.3f, 0.6f, 1}};
    case 3:
        return {Color{1.0f, 0.72f, 0.35f, 1}, Color{0.6f, 0.1f, 0.2f, 1}};
    default:
        return {palette::kHull, Color{0.15f, 0.45f, 0.9f, 1}};
    }
}

} // namespace

Color ShipHull(int id, Color tint) {
    const Color own = LookOfShip(((id % 4) + 4) % 4).hull;
    // A blink (a hit, the invincibility after a resume) tints the hull.
    return tint == palette::kHull ? own : Mix(own, tint, 0.8f);
}

void ShipModel(DrawList& list, int id, Vec3 at, const Quat& rotation, Color tint,
               std::vector<Vec3>* engines) {
    auto p = [&](float x, float y, float z) { return at + rotation.Rotate({x, y, z}); };
    id = ((id % 4) + 4) % 4;
    const ShipLook look = LookOfShip(id);
    const Color hull = ShipHull(id, tint);
    const Color dark = Shade(hull, 0.55f);
    std::vector<Vec3> none;
    std::vector<Vec3>& out = engines ? *engines : none; // where the flames leave the ship
    // Each closed piece is a part of its own, the loose fins and panels too.
    auto dart = [&](float width, float length, float height, float dx) {
        Mesh& mesh = list.Part(Pass::Opaque, Shape::Convex);
        const Vec3 nose = p(dx, 0.0f, length), left = p(dx - width, -0.06f, -0.28f),
                   right = p(dx + width, -0.06f, -0.28f), top = p(dx, height, -0.2f),
                   belly = p(dx, -0.1f, -0.2f);
        mesh.LitTriangle(nose, left, top, hull);
        mesh.LitTriangle(nose, top, right, hull);
        mesh.LitTriangle(left, right, top, dark);
        mesh.LitTriangle(nose, right, belly, dark);
        mesh.LitTriangle(nose, belly, left, dark);
        mesh.LitTriangle(left, belly, right, dark);
    };
    switch (id) {
    case 1: // a wide flying wing with tip fins
        dart(0.36f, 0.3f, 0.08f, 0);
        for (float side : {-1.0f, 1.0f})
            list.Part(Pass::Opaque, Shape::Loose)
                .LitTriangle(p(side * 0.36f, -0.06f, -0.28f), p(side * 0.34f, 0.14f, -0.32f),
                             p(side * 0.3f, -0.04f, -0.05f), look.canopy);
        list.Part(Pass::Opaque, Shape::Loose)
            .LitTriangle(p(0, 0.08f, -0.2f), p(0, 0.2f, -0.3f), p(0, 0.06f, 0.0f),
                         Shade(hull, 0.85f)); // and a tail fin
        out = {p(-0.1f, -0.02f, -0.29f), p(0.1f, -0.02f, -0.29f)};
        break;
    case 2: // twin hulls joined by a wing
        for (float side : {-1.0f, 1.0f})
            dart(0.09f, 0.4f, 0.09f, side * 0.18f);
        // The wing runs into both hulls: under them.
        list.Part(Pass::Opaque, Shape::Loose, 0)
            .LitQuad(p(-0.18f, -0.02f, 0.05f), p(0.18f, -0.02f, 0.05f), p(0.18f, -0.02f, -0.2f),
                     p(-0.18f, -0.02f, -0.2f), look.canopy);
        out = {p(-0.18f, -0.02f, -0.29f), p(0.18f, -0.02f, -0.29f)};
        break;
    case 3: { // a heavy hauler: a block body, big tail fins, three engines
        // Its blocks turn with the whole ship (the showcase spins it).
        const auto block = [&](Vec3 c, Vec3 h, Color color) {
            Mesh& mesh = list.Part(Pass::Opaque, Shape::Convex);
            Vec3 v[8];
            for (int k = 0; k < 8; ++k)
                v[k] = p(c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y),
                         c.z + ((k & 4) ? h.z : -h.z));
            static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& f : kFaces)
                mesh.LitQuad(v[f[0]], v[f[1]], v[f[2]], v[f[3]], color);
        };
        block({0, 0, 0.0f}, {0.2f, 0.09f, 0.3f}, hull);
        block({0, 0.02f, 0.35f}, {0.12f, 0.06f, 0.05f}, look.canopy); // in front of the body
        for (float side : {-1.0f, 1.0f})
            list.Part(Pass::Opaque, Shape::Loose)
                .LitTriangle(p(side * 0.2f, 0.05f, -0.3f), p(side * 0.3f, 0.22f, -0.34f),
                             p(side * 0.2f, 0.05f, -0.05f), Shade(hull, 0.8f));
        out = {p(-0.12f, -0.02f, -0.31f), p(0, -0.02f, -0.31f), p(0.12f, -0.02f, -0.31f)};
        break;
    }
    default: // the starter: a dart with a canopy and fins
        dart(0.26f, 0.42f, 0.13f, 0);
        for (float side : {-1.0f, 1.0f})
            list.Part(Pass::Opaque, Shape::Loose)
                .LitTriangle(p(side * 0.26f, -0.06f, -0.28f), p(side * 0.2f, 0.1f, -0.3f),
                             p(side * 0.18f, -0.04f, -0.1f), Shade(hull, 0.8f));
        out = {p(-0.12f, -0.02f, -0.29f), p(0.12f, -0.02f, -0.29f)};
        break;
    }
    if (id != 3) // the canopy, all but its tip within the hull
        list.Part(Pass::Opaque, Shape::Loose, 0)
            .LitTriangle(p(0, 0.1f, -0.05f), p(-0.06f, 0.06f, -0.16f), p(0.06f, 0.06f, -0.16f),
                         look.canopy);
}

void BuildShowcase(DrawList& list, float selected, int ships, double realTime) {
    list.Clear();
    if (!std::isfinite(selected))
        return;
    constexpr float kSpacing = 1.5f; // the neighbours just show at the window's edges
    const float turn = static_cast<float>(std::fmod(realTime * 35.0, 360.0));
    for (int i = 0; i < ships; ++i) {
        const float offset = static_cast<float>(i) - selected;
        if (std::fabs(offset) > 1.5f)
            continue;
        // The middle ship turns; the others face the player, slid out of the way.
        const float yaw = 200 + turn * Clamp01(1 - std::fabs(offset));
        const Vec3 at{offset * kSpacing, 0, 0};
        list.Group({at, {0.4f, 0.2f, 0.45f}});
        ShipModel(list, i, at, Quat::FromEuler({0, yaw, 0}));
    }
    list.Order(ShowcaseCamera().eye);
}

Camera ShowcaseCamera() {
    Camera c;
    c.eye = {0, 0.75f, -2.1f};
    c.target = {0, 0.0f, 0};
    c.fovY = 30;
    c.zNear = 0.1f;
    c.zFar = 10;
    return c;
}

void WorldView::Ship(const scene::RunScene& scene, float time) {
    // The ship's current model (a hangar may swap it), through its checked reference.
    const ShipInterface* model =
        scene.ship && scene.ship->shipInterface ? scene.ship->shipInterface.Get() : scene.model;
    if (!model || !Visible(model->Owner()))
        return;
    const SceneObject& o = model->Owner();
    Vec3 at = o.Position();
    shipX_ = at.x;
    // In the menus the ship hovers above the track; "FlyDown" brings it onto the track.
    if (const StateMachine* slot =
            scene.shipSlot ? scene.shipSlot->GetComponent<StateMachine>() : nullptr) {
        const bool onTrack = slot->IsInState("Track");
        const float t = Clamp01(slot->StateTime() / 0.5f);
        const float lift = onTrack ? 1 - t : t;
        at.y += kHangarLift * lift * lift * (3 - 2 * lift) + 0.03f * std::sin(time * 2);
    }
    const Quat rotation = o.Rotation();
    const Color tinted = HullColor(*model);
    list_.Group({at, {0.26f, 0.12f, 0.35f}});
    ShipModel(list_, Variables::Globals::shipID, at, rotation, tinted, &engines_);
    items_.push_back(
        {Thing::Ship, {at, {0.26f, 0.12f, 0.35f}}, ShipHull(Variables::Globals::shipID, tinted)});

    // Flames: as long as the game makes them (it stretches them with the speed).
    const ParticleSystem* flame = model->particleSystemL.Get();
    if (!flame || !flame->IsPlaying())
        flame = model->particleSystemR.Get();
    if (!flame || !flame->IsPlaying())
        return;
    const float flicker = 0.85f + 0.15f * std::sin(time * 40);
    const float length = flame->startSizeY.max * 30.0f * flicker;
    const Vec3 back = rotation.Rotate({0, 0, -1});
    for (const Vec3& base : engines_) {
        Mesh& glow = list_.Part(Pass::Glow, Shape::Loose);
        const Vec3 tip = base + back * length;
        const Vec3 right = rotation.Rotate({0.05f, 0, 0}), up = rotation.Rotate({0, 0.05f, 0});
        glow.Triangle(base - right, base + right, tip, palette::kFlame);
        glow.Triangle(base - right, base + up, tip, Shade(palette::kFlame, 1.1f));
        glow.Triangle(base + right, base + up, tip, palette::kFlame);
        if (quality_ >= 3) // a hot white core
            glow.Triangle(base - right * 0.4f, base + right * 0.4f, base + back * (length * 0.5f),
                          Color{1, 0.95f, 0.8f, 0.9f});
    }
}

void WorldView::Bursts(const scene::RunScene& scene, double realTime) {
    const Runtime* rt = scene.obstacles ? &scene.obstacles->GetRuntime() : nullptr;
    burstSeen_.clear();
    if (rt && scene.ship && scene.ship->CollisionParticles)
        for (const SceneObject* root : rt->Roots()) {
            if (root->Origin() != scene.ship->CollisionParticles || !Visible(*root))
                continue;
            const auto* particles = root->GetComponent<ParticleSystem>();
            const auto found = std::find_if(burstBirth_.begin(), burstBirth_.end(),
                                            [root](const auto& b) { return b.first == root; });
            const double birth = found != burstBirth_.end() ? found->second : realTime;
            burstSeen_.emplace_back(root, birth);
            const float age = static_cast<float>(realTime - birth);
            const float life = particles ? particles->startLifetime.max : 0.5f;
            if (age > life)
                continue;
            const Color tint = particles && particles->material ? BlinkColor(*particles->material)
                                                                : palette::kObstacle;
            const float fade = 1 - age / life;
            const Vec3 at = root->Position();
            const std::uint32_t sparks = quality_ == 1 ? 6 : quality_ == 2 ? 12 : 20;
            for (std::uint32_t k = 0; k < sparks; ++k) {
                const std::uint32_t h = Hash(Serial(root), k * 31u + 7u);
                const float a = Unit(h) * 6.2832f;
                const float up = Unit(h >> 16) * 1.4f + 0.2f;
                const float speed = 1.2f + 1.5f * Unit(h >> 8);
                const Vec3 c{at.x + std::cos(a) * speed * age, at.y + up * age - 2.0f * age * age,
                             at.z + std::sin(a) * speed * age - 4.0f * age};
                const float s = 0.035f * fade + 0.008f;
                Add(Thing::Spark, {c, {s, s, s}}, Color{tint.r, tint.g, tint.b, fade}, true);
            }
        }
    // Forget the bursts that are gone (their addresses may be reused).
    burstBirth_.swap(burstSeen_);
}

} // namespace dl::desktop
