#include "app/desktop/WorldView.h"

#include <cmath>
#include <cstdint>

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
constexpr float kFogPiece = 5.0f;

// A stable small number per object, for the look of scenery that carries no data of its own.
std::uint32_t Hash(const void* p, std::uint32_t salt) {
    auto h = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p) >> 4) ^ salt;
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

void WorldView::Add(Thing kind, const BoxShape& box, Color color, bool glow) {
    items_.push_back({kind, box, color});
    (glow ? glow_ : opaque_).Box(box, color);
}

void WorldView::Build(const scene::RunScene& scene, double realTime) {
    opaque_.Clear();
    glow_.Clear();
    items_.clear();
    const float time = static_cast<float>(std::fmod(realTime, 3600.0));
    Track(scene);
    Scenery(scene);
    Rows(scene, time);
    Ship(scene, time);
    Bursts(scene, realTime);
}

void WorldView::Fog(Vec3 eye) {
    opaque_.Fog(eye, kFogStart, kFogEnd, palette::kHaze, false);
    glow_.Fog(eye, kFogStart, kFogEnd, palette::kHaze, true);
}

void WorldView::Track(const scene::RunScene& scene) {
    const float y = kFloorY;
    // The track's surface never moves; the tiles' marks on it do. The ground round it is the
    // renderer's clear colour, so nothing is drawn under the track.
    // In short pieces: the fog is worked out per vertex, so a long quad would fade wrongly.
    for (float z = -10; z < kTrackEnd; z += kFogPiece) {
        const float z1 = z + kFogPiece;
        opaque_.Quad({-kTrackHalfWidth, y, z}, {kTrackHalfWidth, y, z}, {kTrackHalfWidth, y, z1},
                     {-kTrackHalfWidth, y, z1}, palette::kTrack);
        // The edge rails belong to no tile: drawn, not listed among the tiles' marks.
        for (float side : {-1.0f, 1.0f})
            opaque_.Box({{side * (kTrackHalfWidth + 0.04f), y + 0.04f, z + kFogPiece * 0.5f},
                         {0.05f, 0.05f, kFogPiece * 0.5f}},
                        Shade(palette::kLane, 0.8f));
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
            Shade(palette::kLane, 0.35f));
        for (int dash = 0; dash < 4; ++dash) {
            const float dz = z - kTileLength * (static_cast<float>(dash) + 0.5f) / 4.0f;
            for (float x : {-0.5f, 0.5f})
                Add(Thing::LaneMark, {{x, y + 0.01f, dz}, {0.03f, 0.01f, 0.6f}}, palette::kLane);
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
        // Four towers a side along the stretch behind the piece's position (see the tiles).
        for (std::uint32_t k = 0; k < 8; ++k) {
            const std::uint32_t h = Hash(piece, k * 977u + 13u);
            const float side = (k % 2 == 0) ? -1.0f : 1.0f;
            const float x = side * (3.2f + 5.0f * Unit(h));
            const float height = 1.0f + 6.0f * Unit(h >> 16);
            const float width = 0.5f + 0.8f * Unit(h * 2654435761u);
            const float tz = z - kSceneryLength * (static_cast<float>(k / 2) + Unit(h >> 8)) / 4.0f;
            const Color body =
                Mix(Color{0.18f, 0.16f, 0.34f, 1}, Color{0.1f, 0.22f, 0.36f, 1}, Unit(h >> 4));
            Add(Thing::Tower,
                {{x, kFloorY + height * 0.5f, tz}, {width * 0.5f, height * 0.5f, width * 0.5f}},
                body);
            // A lit band near the top: the towers read against the dark sky.
            Add(Thing::Tower,
                {{x, kFloorY + height * 0.85f, tz}, {width * 0.52f, 0.04f, width * 0.52f}},
                Mix(palette::kLane, palette::kSlow, Unit(h >> 12)));
        }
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
                // A gate: two posts and a beam round a faint curtain the size of the volume.
                const float postHalf = 0.08f * w.halfY * 2;
                for (float side : {-1.0f, 1.0f})
                    Add(Thing::Checkpoint,
                        {{w.center.x + side * (w.halfX - postHalf), w.center.y + w.halfY * 0.3f,
                          w.center.z},
                         {postHalf, w.halfY * 1.3f, postHalf}},
                        color);
                Add(Thing::Checkpoint,
                    {{w.center.x, w.center.y + w.halfY * 1.6f, w.center.z},
                     {w.halfX, postHalf, postHalf}},
                    color);
                Add(Thing::Checkpoint, box, Color{color.r, color.g, color.b, 0.22f}, true);
            } else if (tags->Obstacle) {
                Add(Thing::Obstacle, box, color);
                // A bright edge on top, so rows far ahead read apart on the dark track.
                Add(Thing::Obstacle,
                    {{w.center.x - w.sinA * w.halfY, w.center.y + w.cosA * w.halfY, w.center.z},
                     {w.halfX, 0.03f, w.halfZ * 1.05f},
                     w.cosA,
                     w.sinA},
                    Mix(color, Color{1, 1, 1, 1}, 0.55f));
            } else {
                // Tokens turn and bob (only for the eye: the volume stays where it is).
                const Thing kind = tags->SpeedToken  ? Thing::SpeedToken
                                   : tags->SlowToken ? Thing::SlowToken
                                                     : Thing::CoinToken;
                const float spin = time * 2.5f + w.center.z;
                box.center.y += 0.06f * std::sin(time * 3 + w.center.z);
                box.half = {w.halfX * 0.6f, w.halfY * 0.6f, w.halfZ * 0.6f};
                box.cosA = std::cos(spin);
                box.sinA = std::sin(spin);
                Add(kind, box, color);
                BoxShape halo = box;
                halo.half = {w.halfX * 0.9f, w.halfY * 0.9f, w.halfZ * 0.2f};
                Add(kind, halo, Color{color.r, color.g, color.b, 0.3f}, true);
            }
        }
    }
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
    auto p = [&](float x, float y, float z) { return at + rotation.Rotate({x, y, z}); };
    const Color hull = HullColor(*model);
    const Color dark = Shade(hull, 0.55f);
    const Vec3 nose = p(0, 0.0f, 0.42f), left = p(-0.26f, -0.06f, -0.28f),
               right = p(0.26f, -0.06f, -0.28f), top = p(0, 0.13f, -0.2f),
               belly = p(0, -0.1f, -0.2f);
    opaque_.LitTriangle(nose, left, top, hull);
    opaque_.LitTriangle(nose, top, right, hull);
    opaque_.LitTriangle(left, right, top, dark);
    opaque_.LitTriangle(nose, right, belly, dark);
    opaque_.LitTriangle(nose, belly, left, dark);
    opaque_.LitTriangle(left, belly, right, dark);
    // The canopy and the fins.
    opaque_.LitTriangle(p(0, 0.1f, -0.05f), p(-0.06f, 0.06f, -0.16f), p(0.06f, 0.06f, -0.16f),
                        Color{0.15f, 0.45f, 0.9f, 1});
    for (float side : {-1.0f, 1.0f})
        opaque_.LitTriangle(p(side * 0.26f, -0.06f, -0.28f), p(side * 0.2f, 0.1f, -0.3f),
                            p(side * 0.18f, -0.04f, -0.1f), Shade(hull, 0.8f));
    items_.push_back({Thing::Ship, {at, {0.26f, 0.12f, 0.35f}}, hull});

    // Flames: as long as the game makes them (it stretches them with the speed).
    for (const auto& flame : {model->particleSystemL.Get(), model->particleSystemR.Get()}) {
        if (!flame || !flame->IsPlaying())
            continue;
        const float side = flame == model->particleSystemL.Get() ? -1.0f : 1.0f;
        const float length = flame->startSizeY.max * 30.0f * (0.85f + 0.15f * std::sin(time * 40));
        const Vec3 base = p(side * 0.12f, -0.02f, -0.29f);
        const Vec3 tip = p(side * 0.12f, -0.02f, -0.29f - length);
        const Vec3 a = p(side * 0.12f - 0.05f, -0.02f, -0.29f),
                   b = p(side * 0.12f + 0.05f, -0.02f, -0.29f), c = p(side * 0.12f, 0.03f, -0.29f);
        glow_.Triangle(a, b, tip, palette::kFlame);
        glow_.Triangle(a, c, tip, Shade(palette::kFlame, 1.1f));
        glow_.Triangle(b, c, tip, palette::kFlame);
        (void)base;
    }
}

void WorldView::Bursts(const scene::RunScene& scene, double realTime) {
    const Runtime* rt = scene.obstacles ? &scene.obstacles->GetRuntime() : nullptr;
    std::unordered_map<const SceneObject*, double> seen;
    if (rt && scene.ship && scene.ship->CollisionParticles)
        for (const SceneObject* root : rt->Roots()) {
            if (root->Origin() != scene.ship->CollisionParticles || !Visible(*root))
                continue;
            const auto* particles = root->GetComponent<ParticleSystem>();
            const auto found = burstBirth_.find(root);
            const double birth = found != burstBirth_.end() ? found->second : realTime;
            seen[root] = birth;
            const float age = static_cast<float>(realTime - birth);
            const float life = particles ? particles->startLifetime.max : 0.5f;
            if (age > life)
                continue;
            const Color tint = particles && particles->material ? BlinkColor(*particles->material)
                                                                : palette::kObstacle;
            const float fade = 1 - age / life;
            const Vec3 at = root->Position();
            for (std::uint32_t k = 0; k < 10; ++k) {
                const std::uint32_t h = Hash(root, k * 31u + 7u);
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
    burstBirth_ = std::move(seen);
}

} // namespace dl::desktop
