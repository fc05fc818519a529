#include "app/common/TrackPicture.h"

#include <algorithm>
#include <cmath>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/SceneObject.h"
#include "scene/RunScene.h"

namespace dl::app {

namespace {

constexpr float kShipHalfWidth = 0.2f;

bool From(const SceneObject& row, const std::vector<TemplateRef>& family) {
    const auto& origin = row.Origin();
    return origin && std::find(family.begin(), family.end(), origin) != family.end();
}

char GlyphOf(const SceneObject& row, const GameTags& tags, const GameFlow* flow) {
    if (tags.CheckPoint)
        return glyphs::kCheckpoint;
    if (tags.SpeedToken)
        return glyphs::kSpeed;
    if (tags.SlowToken)
        return glyphs::kSlow;
    if (tags.CoinToken)
        return glyphs::kCoin;
    const bool moving = row.GetComponent<MovingObstacle>() != nullptr;
    const bool rotating = row.GetComponent<RotatingObstacle>() != nullptr;
    if (moving && rotating)
        return glyphs::kMovingRotating;
    if (moving)
        return glyphs::kMoving;
    if (rotating)
        return glyphs::kRotating;
    if (flow && From(row, flow->ObstaclesDual))
        return glyphs::kTwoLane;
    if (flow && From(row, flow->ObstaclesEdge))
        return glyphs::kEdge;
    return glyphs::kPlain;
}

// Where a moving row's centre will be after t seconds: it bounces between the outer lanes.
float MovedX(float x, const MovingObstacle& mover, float t) {
    float v = mover.left ? -mover.speed : mover.speed;
    for (int i = 0; i < 8 && t > 0; ++i) {
        const float wall = v > 0 ? 1.0f : -1.0f;
        const float toWall = v != 0 ? (wall - x) / v : 1e9f;
        if (toWall >= t || toWall < 0) {
            x += v * t;
            break;
        }
        x = wall;
        t -= toWall;
        v = -v;
    }
    return x;
}

// The lanes a box covers when it reaches the ship; `lookAhead` false: the lanes it covers now.
void AddBox(TrackPicture& picture, const BoxTrigger& box, char glyph, bool obstacle,
            const MovingObstacle* mover, const RotatingObstacle* rotor, bool lookAhead) {
    const auto w = box.ComputeWorldBox();
    const float speed = std::max(GameSpeed::Globals::smoothedSpeed, 1.0f);
    const float arrival = lookAhead ? std::max(0.0f, w.center.z) / speed : 0.0f;
    const float angle = std::atan2(w.sinA, w.cosA);
    int first = 2, last = -2;
    // A turning or sliding box is sampled over the moment it passes the ship.
    for (float dt : {-0.12f, 0.0f, 0.12f}) {
        const float t = std::max(0.0f, arrival + (lookAhead ? dt : 0.0f));
        const float a = rotor ? angle + rotor->speed * kDegToRad * t : angle;
        const float x = mover ? MovedX(w.center.x, *mover, t) : w.center.x;
        const float reach = std::fabs(std::cos(a)) * w.halfX + std::fabs(std::sin(a)) * w.halfY;
        for (int lane = -1; lane <= 1; ++lane)
            if (std::fabs(static_cast<float>(lane) - x) < reach + kShipHalfWidth) {
                first = std::min(first, lane);
                last = std::max(last, lane);
            }
    }
    if (first <= last)
        picture.glyphs.push_back(
            {static_cast<float>(first), w.center.z, glyph, last - first + 1, obstacle});
}

} // namespace

const char* GlyphLegend() {
    return "#:block  %:two-lane  H:edges  ~:moving  +:turning  *:moving+turning  =:checkpoint  "
           "$:coin  >:speed  v:slow";
}

TrackPicture Picture(const scene::RunScene& scene, bool lookAhead) {
    TrackPicture picture;
    for (const SceneObject* row : scene.obstacles->Children()) {
        const GameTags* tags = row->GetComponent<GameTags>();
        if (row->IsDestroyPending() || !tags || tags->DestroyObstacle)
            continue;
        const auto* mover = row->GetComponent<MovingObstacle>();
        const auto* rotor = row->GetComponent<RotatingObstacle>();
        const char glyph = GlyphOf(*row, *tags, scene.flow);
        row->ForEachComponent<const BoxTrigger>([&](const BoxTrigger& box) {
            AddBox(picture, box, glyph, tags->Obstacle, mover, rotor, lookAhead);
        });
    }
    return picture;
}

} // namespace dl::app
