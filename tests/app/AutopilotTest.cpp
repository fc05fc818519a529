// The autopilot's reading of the track: it leaves a lane a row will close, waits for a lane to
// clear before entering it, reads where sliding and turning rows will be as they pass, and
// reaches for a token only where that is safe. The rows are the scene's shapes, the ship the
// starting ship (3 units/s sideways) at rest in its lane.
#include "app/common/Autopilot.h"
#include "app/common/AutopilotPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/ResetGlobals.h"
#include "core/GameSpeed.h"
#include "platform/Math.h"

namespace dl::app {
namespace {

// A block 0.7 wide over one lane, or one 1.7 wide over `lanes` 2 (lane and lane + 1).
TrackBox Block(float lane, float z, int lanes = 1) {
    TrackBox b;
    b.x = b.rowX = lane + (lanes == 2 ? 0.5f : 0.0f);
    b.y = 0.2f;
    b.z = z;
    b.halfX = lanes == 2 ? 0.85f : 0.35f;
    return b;
}
// A block that slides along x at `slide` units per second.
TrackBox Sliding(float lane, float z, float slide) {
    TrackBox b = Block(lane, z);
    b.glyph = glyphs::kMoving;
    b.slide = slide;
    return b;
}
// The turning bar in the middle lane: 1.5 by 0.3, at `angle` degrees, turning `spin` per second.
TrackBox Bar(float z, float angle, float spin) {
    TrackBox b = Block(0, z);
    b.glyph = glyphs::kRotating;
    b.halfX = 0.75f;
    b.halfY = 0.15f;
    b.angle = angle * kDegToRad;
    b.spin = spin * kDegToRad;
    return b;
}
TrackBox Coin(float lane, float z) {
    TrackBox b = Block(lane, z);
    b.y = 0.4f;
    b.halfX = b.halfY = 0.25f;
    b.glyph = glyphs::kCoin;
    b.obstacle = false;
    return b;
}

class AutopilotLanes : public ::testing::Test {
protected:
    AutopilotLanes() {
        testing::ResetGlobals();
        GameSpeed::Globals::smoothedSpeed = 8;
    }
    ~AutopilotLanes() override { testing::ResetGlobals(); }
    float Choose(std::vector<TrackBox> boxes, float shipX) {
        TrackAhead ahead;
        ahead.boxes = std::move(boxes);
        ahead.ship.x = ahead.ship.target = shipX;
        ahead.speed = 8;
        return pilot.ChooseLane(ahead);
    }
    Autopilot pilot;
};

TEST_F(AutopilotLanes, ReadsTheRowsAhead) {
    struct Case {
        const char* what;
        std::vector<TrackBox> ahead;
        float shipX;
        std::vector<float> good; // lanes that are right
    };
    const Case cases[] = {
        {"an open track keeps the lane", {}, 1, {1}},
        {"a block ahead in the lane moves it off", {Block(0, 6)}, 0, {-1, 1}},
        {"a two-lane row leaves one lane", {Block(-1, 8, 2)}, 0, {1}},
        {"an edge row sends it to the middle", {Block(-1, 6), Block(1, 6)}, 1, {0}},
        {"a closed neighbour is not crossed into", {Block(1, 3), Block(0, 5)}, 0, {-1}},
        {"a block far ahead does not move it yet", {Block(-1, 40)}, -1, {-1}},
        {"a coin in a free lane is taken", {Coin(1, 8)}, 0, {1}},
        {"a coin behind a block is left", {Coin(1, 8), Block(1, 7)}, 0, {0}},
        // Lane 1 closes in 0.45 s and lane 0 in 0.88 s: the way through starts into lane 0
        // (and back, or on: steering for -1 crosses lane 0 before it closes), so the ship must
        // leave now.
        {"a dodge that turns back half way starts now",
         {Block(1, 3.6f), Block(0, 7.0f)},
         1,
         {0, -1}},
        // A block sliding right from the middle reaches lane 1 as it passes (0.8 s at 1.5/s).
        {"a block sliding into the lane is left", {Sliding(0, 6.4f, 1.5f)}, 1, {0, -1}},
        {"a block sliding out of the lane is waited for", {Sliding(-1, 8, 1.5f)}, -1, {-1}},
        // Past the wall at 1 it turns back and is in the middle as it passes (0.67 s).
        {"a block turning back at the edge is met in the middle",
         {Sliding(1, 5.4f, 1.5f)},
         0,
         {-1, 1}},
        {"a turning bar closes the middle lane", {Bar(5, 0, 120)}, 0, {-1, 1}},
        {"a turning bar leaves the outer lanes open", {Bar(5, 0, 120)}, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float lane = Choose(c.ahead, c.shipX);
        EXPECT_TRUE(std::find(c.good.begin(), c.good.end(), lane) != c.good.end()) << lane;
    }
}

// The search merges ways by key four at a time; each key must be the one worked out alone,
// also at the rounding edges, far out and for what is not a number.
TEST(AutopilotKeys, FourAtATimeAsOneAtATime) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> places = {0.0f,  -0.0f,  0.05f,   -0.05f,  0.049999f, -0.050001f,
                                       1.0f,  -1.0f,  -0.999f, 1.2345f, -51.0f,    -49.97f,
                                       200.f, -200.f, 1e6f,    -1e6f,   999999.f,  -999999.f,
                                       3e9f,  -3e9f,  inf,     -inf,    nan,       1e-30f};
    std::vector<float> x, v, target;
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t j = 0; j < places.size(); j += 3) {
            x.push_back(places[i]);
            v.push_back(places[(i + j) % places.size()] * 5.0f);
            target.push_back(static_cast<float>(static_cast<int>((i + j) % 5) - 2)); // -2 .. 2
        }
    // Room for a whole last group of four.
    const std::size_t n = x.size();
    x.resize(n + 4);
    v.resize(n + 4);
    target.resize(n + 4);
    std::vector<long long> keys(n + 4, -1);
    WayKeys(x.data(), v.data(), target.data(), keys.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(::testing::Message()
                     << "x " << x[i] << " v " << v[i] << " lane " << target[i]);
        EXPECT_EQ(keys[i], WayKey(x[i], v[i], static_cast<int>(target[i])));
    }
    // Ways one rounding step apart are two; within a step they are one.
    EXPECT_NE(WayKey(0.049f, 0, 0), WayKey(0.051f, 0, 0));
    EXPECT_EQ(WayKey(0.051f, 0.1f, 1), WayKey(0.099f, 0.2f, 1));
    EXPECT_NE(WayKey(0.051f, 0.1f, 1), WayKey(0.051f, 0.1f, 0));
}

// Between plans the autopilot follows the way it chose; a volume the plan did not see makes a
// new plan due once it is half a second inside the horizon a plan made then would have (2.5 s
// ahead: what comes into view meanwhile is planned for with it), and only if it matters: an
// obstacle in the way the plan follows, or a token.
TEST_F(AutopilotLanes, AVolumeBeyondTheHorizonMattersOnlyInTheWayTaken) {
    TrackAhead open;
    open.ship.z = 0;
    open.speed = 8;
    Planner planner;
    ASSERT_TRUE(planner.Plan(open).clear);
    ASSERT_EQ(planner.LaneAt(0), 0);
    // At 8 units/s a row 30 ahead comes within 0.45 of the ship after 222 frames: 72 frames
    // on it comes into a 150-frame horizon, 102 frames on it is 30 frames inside.
    TrackBox checkpoint = Coin(0, 30);
    checkpoint.glyph = glyphs::kCheckpoint;
    const struct {
        const char* what;
        TrackBox box;
        int age;
        int due; // kNever: never
    } cases[] = {
        {"an obstacle in the lane kept", Block(0, 30), 0, 102},
        {"the same row seen 10 frames on: due as before", Block(0, 30 - 10 * 8.0f / 60), 10, 102},
        {"an obstacle in another lane", Block(1, 30), 0, kNever},
        {"a coin in another lane", Coin(1, 30), 0, 102},
        {"a checkpoint", checkpoint, 0, kNever},
        {"an obstacle already in view", Block(0, 10), 5, 5},
        {"an obstacle behind the ship", Block(0, -2), 0, kNever},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int due = planner.Matters(c.box, c.age);
        if (c.due == kNever)
            EXPECT_EQ(due, kNever);
        else
            EXPECT_NEAR(due, c.due, 1);
    }
    // Seen by the plan itself, beyond its horizon.
    open.boxes = {Block(1, 30), Block(0, 40)};
    ASSERT_TRUE(planner.Plan(open).clear);
    EXPECT_NEAR(planner.DueAt(), 177, 1);
}

// The way the plan follows is where the ship goes: it steers for the plan's lanes frame by
// frame and the plan tells where that takes the ship, dodging included.
TEST_F(AutopilotLanes, ThePlannedWayClearsWhatItPlannedFor) {
    TrackAhead ahead;
    ahead.speed = 8;
    ahead.boxes = {Block(0, 4), Block(1, 8), Block(-1, 12)};
    Planner planner;
    ASSERT_TRUE(planner.Plan(ahead).clear);
    const float perFrame = 8.0f / 60;
    for (const TrackBox& b : ahead.boxes) {
        // Where the ship is as the row passes it.
        const int passing = static_cast<int>(b.z / perFrame);
        EXPECT_GT(std::fabs(planner.XAt(passing) - b.x), 0.35f + 0.2f) << b.z;
    }
    // Across the track: the lanes it steers for, and where it ends.
    EXPECT_NEAR(planner.XAt(planner.Frames()), static_cast<float>(planner.LaneAt(planner.Frames())),
                0.02f);
}

// With every lane closed the plan cannot help a hit; a look for a way out that finds none
// keeps the plan's lanes as they were, from where it has got to. On an open track it finds one.
TEST_F(AutopilotLanes, AWayOutIsTakenWhenThereIsOneAndTheOldPlanKeptWhenNot) {
    TrackAhead wall;
    wall.speed = 8;
    wall.boxes = {Block(-1, 2.5f), Block(0, 2.5f), Block(1, 2.5f)};
    Planner planner;
    ASSERT_FALSE(planner.Plan(wall).clear);
    std::vector<int> lanes;
    for (int age = 0; age < 60; ++age)
        lanes.push_back(planner.LaneAt(age));
    EXPECT_FALSE(planner.Escape(wall, 5).clear);
    for (int age = 0; age + 5 < 60; ++age)
        EXPECT_EQ(planner.LaneAt(age), lanes[static_cast<std::size_t>(age + 5)]) << age;

    TrackAhead open;
    open.speed = 8;
    open.boxes = {Block(0, 8)};
    EXPECT_TRUE(planner.Escape(open, 5).clear);
    EXPECT_NE(planner.LaneAt(0), 0);
}

// A row that comes into view far ahead changes only the end of a clear plan: the way is kept
// as far as it leaves room to turn, and what follows clears the new row. A row close ahead of
// the kept way is dodged by a plan made in full.
TEST_F(AutopilotLanes, AnAmendedPlanKeepsItsWayUntilThereIsRoomToTurn) {
    TrackAhead ahead;
    ahead.speed = 8;
    ahead.boxes = {Block(0, 6)}; // the plan leaves the middle lane
    Planner planner;
    ASSERT_TRUE(planner.Plan(ahead).clear);
    constexpr int kAge = 10;
    std::vector<int> lanes;
    for (int age = kAge; age < kAge + 40; ++age)
        lanes.push_back(planner.LaneAt(age));

    // Ten frames on: the ship where the plan has it, the row nearer, a new row in its lane.
    const float perFrame = 8.0f / 60;
    TrackAhead later = ahead;
    later.ship.x = planner.XAt(kAge);
    later.ship.velocity = planner.VAt(kAge);
    later.ship.target = static_cast<float>(planner.LaneAt(kAge - 1));
    for (TrackBox& b : later.boxes)
        b.z -= perFrame * kAge;
    const float lane = static_cast<float>(lanes.back());
    ASSERT_NE(lane, 0);
    later.boxes.push_back(Block(lane, 18));
    ASSERT_TRUE(planner.Amend(later, kAge).clear);
    for (int age = 0; age < 40; ++age)
        EXPECT_EQ(planner.LaneAt(age), lanes[static_cast<std::size_t>(age)]) << age;
    for (const TrackBox& b : later.boxes) {
        const int passing = static_cast<int>(b.z / perFrame);
        EXPECT_GT(std::fabs(planner.XAt(passing) - b.x), 0.35f + 0.2f) << b.z;
    }

    // A row just ahead in the lane the kept way holds: no room to turn, so it is planned anew.
    TrackAhead close = later;
    close.boxes = {Block(lane, 3.5f)};
    ASSERT_TRUE(planner.Amend(close, 5).clear);
    EXPECT_NE(static_cast<float>(planner.LaneAt(0)), lane);
    EXPECT_GT(std::fabs(planner.XAt(static_cast<int>(3.5f / perFrame)) - lane), 0.35f + 0.2f);
}

// The search tests the ship against a volume with its own arithmetic (what stays the same is
// worked out once): it must say what the engine's overlap test says, touching cases included,
// for every bank of the ship and every turn of the volume.
TEST_F(AutopilotLanes, TheSearchMeetsAVolumeExactlyWhereTheEngineDoes) {
    TrackAhead ahead;
    ahead.speed = 9.3f;
    ahead.ship.halfX = 0.22f; // not square, so no two extents stand in for each other
    ahead.ship.halfY = 0.17f;
    ahead.ship.y = 0.1f;
    Planner planner;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-1.6f, 1.6f), side(-4.5f, 4.5f),
        along(-0.8f, 0.8f), up(-0.3f, 0.9f), half(0.05f, 0.9f), turn(-3.2f, 3.2f);
    int met = 0;
    for (int n = 0; n < 20000; ++n) {
        const float x = across(random), v = side(random);
        const float angle = n % 4 == 0 ? 0.0f : turn(random);
        BoxTrigger::WorldBox box{{across(random), up(random), along(random)},
                                 half(random),
                                 half(random),
                                 half(random) * 0.5f,
                                 std::cos(angle),
                                 std::sin(angle)};
        if (n % 5 == 0) // just touching along x, where rounding decides
            box.center.x = x + ahead.ship.halfX + box.halfX;
        const bool search = planner.SearchMeets(ahead, x, v, box);
        const bool engine = BoxTrigger::Overlap(planner.ShipBox(x, v), box);
        ASSERT_EQ(search, engine) << "ship " << x << " banking at " << v << ", box at "
                                  << box.center.x << ", " << box.center.y << ", " << box.center.z
                                  << " turned " << angle;
        met += engine ? 1 : 0;
    }
    // Both sides of the test were tried.
    EXPECT_GT(met, 2000);
    EXPECT_LT(met, 18000);
}

} // namespace
} // namespace dl::app
