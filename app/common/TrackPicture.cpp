#include "app/common/TrackPicture.h"

#include <algorithm>
#include <cmath>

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

char GlyphOf(const GameTags& tags) {
    if (tags.CheckPoint)
        return '=';
    if (tags.SpeedToken)
        return '>';
    if (tags.SlowToken)
        return 'v';
    if (tags.CoinToken)
        return '$';
    return '#';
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
void AddBox(TrackPicture& picture, const BoxTrigger& box, char glyph, const MovingObstacle* mover,
            const RotatingObstacle* rotor, bool lookAhead) {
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
        picture.glyphs.push_back({static_cast<float>(first), w.center.z, glyph, last - first + 1});
}

} // namespace

TrackPicture Picture(const scene::RunScene& scene, bool lookAhead) {
    TrackPicture picture;
    for (const SceneObject* row : scene.obstacles->Children()) {
        const GameTags* tags = row->GetComponent<GameTags>();
        if (row->IsDestroyPending() || !tags || tags->DestroyObstacle)
            continue;
        const auto* mover = row->GetComponent<MovingObstacle>();
        const auto* rotor = row->GetComponent<RotatingObstacle>();
        for (const auto& c : row->Components())
            if (const auto* box = dynamic_cast<const BoxTrigger*>(c.get()))
                AddBox(picture, *box, GlyphOf(*tags), mover, rotor, lookAhead);
    }
    return picture;
}

} // namespace dl::app
