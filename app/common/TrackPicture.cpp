/*
 * Turns the rows under the scene's obstacles object into two views of the track. Picture gives a
 * glyph for each collision volume that reaches a lane, with the extents it has now; LookAhead
 * gives the volumes at full size with their motion, next to the ship's state and the run's speed.
 * Both pass over rows that are being destroyed and take their glyphs from GlyphOf, so the two
 * views agree on what a row is.
 */
#include "app/common/TrackPicture.h"

#include <algorithm>
#include <cmath>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/ObstacleColliderHandler.h"
#include "core/RotatingObstacle.h"
#include "core/ShipGlobals.h"
#include "platform/BoxTrigger.h"
#include "platform/SceneObject.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace dl::app {

namespace {

// Added to the reach of a box, so a lane counts as covered when a ship centred on it would touch
// the box, even if the box stops short of the lane's centre.
constexpr float kShipHalfWidth = 0.2f;

// A row belongs to a family when the template it was made from is in the list; a row without an
// origin belongs to none.
bool From(const SceneObject& row, const std::vector<TemplateRef>& family) {
    const auto& origin = row.Origin();
    return origin && std::find(family.begin(), family.end(), origin) != family.end();
}

// `moving` and `rotating`: whether the row has a MovingObstacle and a RotatingObstacle, which
// the caller has looked up already.
char GlyphOf(const SceneObject& row, const GameTags& tags, const GameFlow* flow, bool moving,
             bool rotating) {
    if (tags.CheckPoint)
        return glyphs::kCheckpoint;
    if (tags.SpeedToken)
        return glyphs::kSpeed;
    if (tags.SlowToken)
        return glyphs::kSlow;
    if (tags.CoinToken)
        return glyphs::kCoin;
    // Tested before the single cases, which would otherwise claim a row that both moves and turns.
    if (moving && rotating)
        return glyphs::kMovingRotating;
    if (moving)
        return glyphs::kMoving;
    if (rotating)
        return glyphs::kRotating;
    // Without a flow there are no family lists to search, and a still row gets the plain glyph.
    if (flow && From(row, flow->ObstaclesDual))
        return glyphs::kTwoLane;
    if (flow && From(row, flow->ObstaclesEdge))
        return glyphs::kEdge;
    return glyphs::kPlain;
}

// The lanes a box covers now.
void AddBox(TrackPicture& picture, const BoxTrigger& box, char glyph, bool obstacle) {
    const auto w = box.ComputeWorldBox();
    // Half the width of the turned box along x: with half extents 1 and 0.1 it is 1 when flat and
    // 0.1 after a quarter turn.
    const float reach = std::fabs(w.cosA) * w.halfX + std::fabs(w.sinA) * w.halfY;
    // The range starts inverted, so a box that touches no lane adds no glyph. A box at x 0.5 with
    // a reach of 0.35 covers what lies within 0.55: lanes 0 and 1, but not -1, which gives first 0
    // and a count of 2.
    int first = 2, last = -2;
    for (int lane = -1; lane <= 1; ++lane)
        if (std::fabs(static_cast<float>(lane) - w.center.x) < reach + kShipHalfWidth) {
            first = std::min(first, lane);
            last = std::max(last, lane);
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

TrackPicture Picture(const scene::RunScene& scene) {
    TrackPicture picture;
    for (const SceneObject* row : scene.obstacles->Children()) {
        const GameTags* tags = row->GetComponent<GameTags>();
        if (row->IsDestroyPending() || !tags || tags->DestroyObstacle)
            continue;
        const char glyph =
            GlyphOf(*row, *tags, scene.flow, row->GetComponent<MovingObstacle>() != nullptr,
                    row->GetComponent<RotatingObstacle>() != nullptr);
        row->ForEachComponent<const BoxTrigger>(
            [&](const BoxTrigger& box) { AddBox(picture, box, glyph, tags->Obstacle); });
    }
    return picture;
}

void ReadRow(const SceneObject& row, const GameFlow* flow, std::vector<TrackBox>& boxes) {
    const GameTags* tags = row.GetComponent<GameTags>();
    if (row.IsDestroyPending() || !tags || tags->DestroyObstacle)
        return;
    const auto* handler = row.GetComponent<ObstacleColliderHandler>();
    const auto* mover = row.GetComponent<MovingObstacle>();
    const auto* rotor = row.GetComponent<RotatingObstacle>();
    const char glyph = GlyphOf(row, *tags, flow, mover != nullptr, rotor != nullptr);
    const Vec3 at = row.Position();
    const Quat turn = row.Rotation();
    for (const auto& c : row.Components()) {
        // While the handler's collisions are not active yet, a disabled box says nothing about a
        // touch, so it is still reported.
        const auto* box = SceneObject::As<const BoxTrigger>(*c);
        // A volume switched off on a row whose volumes are on was touched already.
        if (!box || (handler && handler->collisionsActive && !box->Enabled()))
            continue;
        const auto w = box->ComputeWorldBox();
        // At full size: rows far ahead are drawn small and grow as they come.
        const Vec3 centre = turn.Rotate(box->center);
        TrackBox b;
        b.x = at.x + centre.x;
        b.y = at.y + centre.y;
        b.z = at.z + centre.z;
        // Taken from the box's own size and not from the world box, which would carry the row's
        // present scale. The absolute value keeps a negative size from giving a negative extent.
        b.halfX = std::fabs(box->size.x) * 0.5f;
        b.halfY = std::fabs(box->size.y) * 0.5f;
        b.halfZ = std::fabs(box->size.z) * 0.5f;
        b.angle = std::atan2(w.sinA, w.cosA);
        // The rotor's speed is in degrees: 90 becomes about 1.57 radians.
        b.spin = rotor ? rotor->speed * kDegToRad : 0.0f;
        // A mover going left at speed 2 gives -2.
        b.slide = mover ? (mover->left ? -mover->speed : mover->speed) : 0.0f;
        b.rowX = at.x;
        b.glyph = glyph;
        b.obstacle = tags->Obstacle;
        boxes.push_back(b);
    }
}

TrackAhead LookAhead(const scene::RunScene& scene) {
    TrackAhead ahead;
    LookAhead(scene, ahead);
    return ahead;
}

void LookAhead(const scene::RunScene& scene, TrackAhead& ahead) {
    ahead.boxes.clear();
    // The names cross over here: the smoothed value becomes the view's speed, and the speed it
    // follows becomes the goal.
    ahead.speed = GameSpeed::Globals::smoothedSpeed;
    ahead.goal = GameSpeed::Globals::speed;
    ahead.ramps = GameFlow::CurrentRunState() == RunState::Playing;
    ShipView& ship = ahead.ship;
    // Back to the defaults first, so nothing stays from an earlier call. If the ship has no model
    // or the model has no box, the default extents remain.
    ship = {};
    if (const Ship* s = scene.ship) {
        ship.x = s->shipPositionX;
        ship.velocity = s->currentVelocityX;
        if (const SceneObject* model = s->shipTransform.Get())
            if (const auto* box = model->GetComponent<BoxTrigger>()) {
                const auto w = box->ComputeWorldBox();
                ship.y = w.center.y;
                ship.z = w.center.z;
                ship.halfX = w.halfX;
                ship.halfY = w.halfY;
                ship.halfZ = w.halfZ;
            }
    }
    // These are globals, so they are filled in even when the scene has no ship.
    ship.target = ShipGlobals::shipMoveTarget;
    ship.maxSpeed = ShipGlobals::maxSpeed;
    ship.smoothing = ShipGlobals::velocitySmoothing;
    ship.shields = ShipGlobals::shields;
    ship.maxShield = ShipGlobals::maxShield;
    if (scene.obstacles)
        for (const SceneObject* row : scene.obstacles->Children())
            ReadRow(*row, scene.flow, ahead.boxes);
}

} // namespace dl::app
