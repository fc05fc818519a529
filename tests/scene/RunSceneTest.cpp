// The whole run scene wired together: what a player sees from start-up to a death and back to
// the menu, with the real save file in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "progression/SaveSystem.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"
#include "support/TempDir.h"

namespace dl {
namespace {

class RunSceneTest : public ::testing::Test {
protected:
    RunSceneTest() {
        testing::ResetAll();
        files::SetDataFolder(dataDir.Path());
        rt.Rand().Seed(42);
        scene = scene::BuildRunScene(rt);
    }
    ~RunSceneTest() override {
        testing::ResetAll();
        files::SetDataFolder("");
    }
    // Steps until the condition holds or the time runs out; true when it held.
    template <class F> bool RunUntil(F done, float seconds) {
        const double end = rt.RealTime() + seconds;
        while (!done() && rt.RealTime() < end)
            driver.Step();
        return done();
    }

    test::TempDir dataDir;
    LogCapture log;
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    scene::RunScene scene;
};

TEST_F(RunSceneTest, ARunFromTheMenuToADeathAndBack) {
    driver.Run(10);
    EXPECT_TRUE(log.Contains("File NOT Found")); // a new player
    float farthest = 0; // the menu's world already streams up to the horizon
    for (const SceneObject* tile : scene.tiles->Children())
        farthest = std::max(farthest, tile->Position().z);
    EXPECT_GE(farthest, 50.0f);
    EXPECT_EQ(scene.obstacles->ChildCount(), 0u);

    scene.flow->StartGame();
    EXPECT_EQ(scene.obstacles->ChildCount(), 11u); // a checkpoint and ten rows
    driver.Run(30);
    EXPECT_EQ(scene.menu->CurrentStateName(), "InGame");

    // Nobody steers: sooner or later a row in the middle lane ends the run.
    ASSERT_TRUE(RunUntil([] { return GameFlow::CurrentRunState() == RunState::Dead; }, 120.0f));
    EXPECT_EQ(rt.TimeScale(), 0.0f);
    driver.Run(30);
    EXPECT_EQ(scene.menu->CurrentStateName(), "DeadMenu"); // on real time, the game frozen
    ASSERT_TRUE(files::Exists(SaveSystem::SavePath()));    // the death saved
    EXPECT_TRUE(SaveSystem::LoadData().has_value());

    scene.flow->StopGame();
    driver.Run(30);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    EXPECT_EQ(scene.menu->CurrentStateName(), "MainMenu");
    EXPECT_EQ(scene.obstacles->ChildCount(), 0u);
    EXPECT_EQ(rt.TimeScale(), 1.0f);
}

TEST_F(RunSceneTest, ASeedReplaysTheSameTrack) {
    auto track = [](std::uint64_t seed) {
        testing::ResetAll();
        Runtime runtime;
        runtime.Rand().Seed(seed);
        scene::RunScene s = scene::BuildRunScene(runtime);
        HeadlessDriver d(runtime, 1.0f / 60.0f);
        d.Step();
        s.flow->StartGame();
        std::vector<std::pair<std::string, float>> rows;
        for (const SceneObject* o : s.obstacles->Children())
            rows.emplace_back(o->Name(), o->Position().x);
        return rows;
    };
    EXPECT_EQ(track(7), track(7));
    EXPECT_NE(track(7), track(8));
}

} // namespace
} // namespace dl
