// The display refresh runs every second frame for the whole run: once its labels have grown to
// their usual length it must not touch the heap.
#include "UIDriverFixture.h"
#include "support/HeapAllocations.h"

#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "progression/Variables.h"

namespace dl {
namespace {

class UIDriverAllocationTest : public testing::UIDriverFixture {};

TEST_F(UIDriverAllocationTest, RefreshDoesNotAllocateOnceLabelsHaveGrown) {
    frames.Step();
    // Only the display is measured: this scene's spawner has no templates to spawn.
    UpdateManager::DeregisterSlicedUpdate(flow);
    StartRun();
    GameFlow::Globals::dead = true; // both blocks run
    auto play = [&](int i) {
        Variables::Globals::premiumCurrency = 100000 + i;
        Variables::Globals::commonCurrency = 9000000 + i * 7;
        ShipGlobals::runScore = 50000 + i * 13;
        ShipGlobals::tmpScore = 1000 + i;
        ShipGlobals::runPremium = 100 + i % 10;
        ShipGlobals::tmpPremium = 10 + i % 10;
        ShipGlobals::health = static_cast<float>(i % 10) + 0.5f;
        ShipGlobals::shields = static_cast<float>(i % 50);
        ScoreGlobals::combo = 1.0f + static_cast<float>(i % 9) * 0.1f;
        GameSpeed::Globals::smoothedSpeed = 8.0f + static_cast<float>(i % 90) * 0.1f;
        ShipGlobals::slowdownCount = i % 3;
        Refresh(1.0f / 30.0f);
    };
    for (int i = 0; i < 50; ++i) // the labels grow to their usual length
        play(i);
    const long before = test::heapAllocations.load();
    for (int i = 50; i < 550; ++i)
        play(i);
    EXPECT_EQ(test::heapAllocations.load() - before, 0);
}

} // namespace
} // namespace dl
