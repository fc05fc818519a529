/*
 * Turns the track into a small picture and plays from it. Picture walks the live rows and has
 * AddBox work out which lanes each trigger box covers, either now or, by way of MovedX and the
 * row's spin, when it reaches the ship. ChooseLane scores the three lanes from such a look-ahead
 * picture and changes nothing. Drive is separate: it handles starts, resumes and stops, and holds
 * the one piece of state, the time of the next decision.
 */
#include "app/headless/Autopilot.h"

#include <cmath>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/MovingObstacle.h"
#include "core/RotatingObstacle.h"
#include "platform/BoxTrigger.h"
#include "platform/SceneObject.h"
#include "progression/Variables.h"

namespace dl::headless {

namespace {

constexpr float kShipHalfWidth = 0.2f;

// The first flag set wins. A row with none of these flags is '#', the one glyph ChooseLane steers
// away from.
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
    // Walks from wall to wall. From 0.5 moving right at 2 for 1 s: the wall at 1 is reached after
    // 0.25 s, then 0.75 s back at 2 ends at -0.5. A speed of 0 gives a far-off wall and leaves x
    // alone; eight bounces bound the work.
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
    // At least 1, so a standing track does not divide by zero: a row at z 6 then arrives after 6
    // s.
    const float speed = std::max(GameSpeed::Globals::smoothedSpeed, 1.0f);
    const float arrival = lookAhead ? std::max(0.0f, w.center.z) / speed : 0.0f;
    const float angle = std::atan2(w.sinA, w.cosA);
    // Crossed on purpose: first stays above last if no lane is covered, and then no glyph is
    // added.
    int first = 2, last = -2;
    // A turning or sliding box is sampled over the moment it passes the ship.
    for (float dt : {-0.12f, 0.0f, 0.12f}) {
        const float t = std::max(0.0f, arrival + (lookAhead ? dt : 0.0f));
        const float a = rotor ? angle + rotor->speed * kDegToRad * t : angle;
        const float x = mover ? MovedX(w.center.x, *mover, t) : w.center.x;
        // Half the width of the turned box along the lanes. With halves of 1 and 0.2 it reaches 1
        // when flat and 0.2 when upright.
        const float reach = std::fabs(std::cos(a)) * w.halfX + std::fabs(std::sin(a)) * w.halfY;
        for (int lane = -1; lane <= 1; ++lane)
            if (std::fabs(static_cast<float>(lane) - x) < reach + kShipHalfWidth) {
                // The samples are merged into one span. A box at 0.5 reaching 0.4, plus the ship's
                // 0.2, covers lanes 0 and 1, so the glyph gets x 0 and 2 lanes.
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
        // Rows without tags, or already on their way out, are left off. A row with several boxes
        // gives a glyph for each that covers a lane.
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

// A lane scores the distance to its first obstacle, at most 14, plus 1 for a token if it is open,
// less 0.25 per lane of travel. From lane 0 with an obstacle at 5: lane 0 scores 5, an open lane
// -1 13.75, and an open lane 1 with a token 14.75, so lane 1 wins.
float Autopilot::ChooseLane(const TrackPicture& ahead, float shipX) const {
    constexpr float kClear = 14.0f; // a lane with nothing this close counts as open
    // For each lane: how far its first obstacle is, and whether the way there is clear.
    float firstObstacle[3] = {kClear, kClear, kClear};
    bool blockedSoon[3] = {false, false, false};
    bool token[3] = {false, false, false};
    for (const TrackGlyph& g : ahead.glyphs) {
        const int lo = static_cast<int>(g.x), hi = lo + g.lanes - 1;
        for (int lane = std::max(lo, -1); lane <= std::min(hi, 1); ++lane) {
            const int i = lane + 1;
            // A row up to half a unit behind still counts, at distance 0, because the ship may not
            // be past it yet.
            if (g.glyph == '#' && g.z > -0.5f) {
                firstObstacle[i] = std::min(firstObstacle[i], std::max(g.z, 0.0f));
                // Crossing a lane takes about a third of a second: it must stay clear that long.
                if (g.z < 3.5f)
                    blockedSoon[i] = true;
            } else if ((g.glyph == '$' || g.glyph == '>') && g.z > 0 && g.z < 8) {
                token[i] = true;
            }
        }
    }
    const int here = static_cast<int>(std::lround(std::max(-1.0f, std::min(1.0f, shipX))));
    int best = here;
    float bestScore = -1e9f;
    for (int lane = -1; lane <= 1; ++lane) {
        bool reachable = true;
        // Only a lane strictly between start and goal can bar the way, so this matters just for
        // going from one edge to the other.
        for (int l = std::min(here, lane); l <= std::max(here, lane); ++l)
            if (l != lane && l != here && blockedSoon[l + 1])
                reachable = false;
        if (!reachable)
            continue;
        float score = firstObstacle[lane + 1];
        if (token[lane + 1] && firstObstacle[lane + 1] >= kClear)
            score += 1.0f;
        score -= 0.25f * static_cast<float>(std::abs(lane - here)); // stay put when equal
        if (score > bestScore) {
            bestScore = score;
            best = lane;
        }
    }
    return static_cast<float>(best);
}

void Autopilot::Drive(scene::RunScene& scene, double realTime) {
    using Run = GameFlow::Globals;
    if (realTime < nextDecision_)
        return;
    // Set before acting, so the next decision waits 1.5 s whatever this one does.
    nextDecision_ = realTime + 1.5;
    if (!Run::gameIsRunning) {
        scene.flow->StartGame();
    } else if (Run::dead) {
        if (Variables::Globals::premiumCurrency >= scene.flow->GetRespawnPrice())
            scene.flow->PayResume();
        else
            scene.flow->StopGame();
    }
}

} // namespace dl::headless
