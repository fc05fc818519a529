// The autopilot's reading of the track: it leaves a lane a row will close, waits for a lane to
// clear before entering it, and reaches for a token only where that is safe.
#include "app/common/Autopilot.h"

#include <gtest/gtest.h>

#include "common/ResetGlobals.h"
#include "core/GameSpeed.h"

namespace dl::app {
namespace {

TrackGlyph Block(float lane, float z, int lanes = 1) {
    return {lane, z, glyphs::kPlain, lanes, true};
}
TrackGlyph Coin(float lane, float z) {
    return {lane, z, glyphs::kCoin, 1, false};
}

class AutopilotLanes : public ::testing::Test {
protected:
    AutopilotLanes() {
        testing::ResetGlobals();
        GameSpeed::Globals::smoothedSpeed = 8;
    }
    ~AutopilotLanes() override { testing::ResetGlobals(); }
    float Choose(std::vector<TrackGlyph> ahead, float shipX) {
        TrackPicture p;
        p.glyphs = std::move(ahead);
        return pilot.ChooseLane(p, shipX);
    }
    Autopilot pilot;
};

TEST_F(AutopilotLanes, ReadsTheRowsAhead) {
    struct Case {
        const char* what;
        std::vector<TrackGlyph> ahead;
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
        // (and back, or on), so the ship must leave now.
        {"a dodge that turns back half way starts now", {Block(1, 3.6f), Block(0, 7.0f)}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float lane = Choose(c.ahead, c.shipX);
        EXPECT_TRUE(std::find(c.good.begin(), c.good.end(), lane) != c.good.end()) << lane;
    }
}

} // namespace
} // namespace dl::app
