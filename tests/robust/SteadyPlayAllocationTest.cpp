// Ten minutes of game time in one run of the whole main scene, the finger sweeping across the
// lanes: once the track's pools and lists have grown to their size, a frame (one that spawns
// rows and scenery, or removes them, included) must not touch the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "ship/Ship.h"
#include "support/HeapAllocations.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

class SteadyPlayAllocationTest : public test::MainSceneTest {};

TEST_F(SteadyPlayAllocationTest, TenMinutesOfPlayDoNotAllocate) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer build gives every routine frame to the heap";
#endif
    driver().Step();
    s().run.flow->StartGame();
    driver().TouchDown(0, {540, 1000});
    long frame = 0;
    const auto step = [&] {
        s().run.ship->shipInvincible = true; // the run never ends
        const float x = 540.0f + 400.0f * std::sin(static_cast<float>(frame++) * 0.05f);
        driver().TouchMove(0, {x, 1000});
        driver().Step();
    };
    // Until every kind of row has come by once (the first of a kind fills its pool), then ten
    // minutes more (a kept row's lists grow on its first use, and the most rows of one kind
    // on screen at once still climbs now and then early on).
    const GameFlow& flow = *s().run.flow;
    std::set<const Template*> unseen;
    for (const auto* list : {&flow.ObstaclesBase, &flow.ObstaclesDual, &flow.ObstaclesEdge,
                             &flow.ObstaclesMove, &flow.ObstaclesRotate, &flow.ObstaclesMoveRotate})
        for (const TemplateRef& t : *list)
            unseen.insert(t.get());
    for (const TemplateRef& t : {flow.SpeedToken, flow.SlowToken, flow.CointToken})
        unseen.insert(t.get());
    for (int i = 0; i < 30 * 60 * 60 && !unseen.empty(); ++i) {
        step();
        for (const SceneObject* row : flow.ObstaclesParent->Children())
            unseen.erase(row->Origin().get());
    }
    ASSERT_TRUE(unseen.empty());
    for (int i = 0; i < 10 * 60 * 60; ++i)
        step();
    const Ref<SceneObject> firstRow = s().run.flow->lastSpawnedObst;
    const long before = test::heapAllocations.load();
    for (int i = 0; i < 10 * 60 * 60; ++i)
        step();
    EXPECT_EQ(test::heapAllocations.load() - before, 0);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    EXPECT_GT(GameSpeed::Globals::speed, 0.0f);
    // The track kept spawning and removing: the row spawned last before is long gone (its
    // reference reads absent even if its objects came back as a new row) and new ones came.
    EXPECT_FALSE(firstRow);
    EXPECT_TRUE(s().run.flow->lastSpawnedObst);
}

} // namespace
} // namespace dl
