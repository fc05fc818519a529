// The batch scheduler: buckets, membership, time spans, gameShouldMove and failure containment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/ResetAll.h"
#include "common/RunStates.h"
#include "core/GameFlow.h"
#include "core/MoveObstacles.h"
#include "core/UpdateManager.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

using Mode = UpdateManager::UpdateMode;

struct Member : IBatchUpdate {
    std::vector<int> frames;
    int* frame = nullptr;
    std::function<void()> action;
    void BatchUpdate() override {
        frames.push_back(*frame);
        if (action)
            action();
    }
};

class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetAll(); }
    void TearDown() override { testing::ResetAll(); }
    void Pass(float dt = 0.02f) {
        ++frame;
        UpdateManager::RunPass(dt);
    }
    Member Make() {
        Member m;
        m.frame = &frame;
        return m;
    }
    int frame = 0;
    Runtime rt; // owns the scheduler's sets
};

TEST_F(UpdateManagerTest, ModesRunOnTheirFrames) {
    struct Case {
        std::vector<int> modes; // registrations made, in order
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{0}, {1, 3, 5}},             // bucket A: odd frames
        {{1}, {2, 4, 6}},             // bucket B: even frames
        {{2}, {1, 2, 3, 4, 5, 6}},    // always
        {{0, 0}, {1, 3, 5}},          // twice in A: one entry
        {{0, 1}, {1, 2, 3, 4, 5, 6}}, // A and B: like always
        {{7}, {2, 4, 6}},             // any other value: bucket B
    };
    for (const auto& c : cases) {
        testing::ResetAll();
        frame = 0;
        Runtime fresh; // empty sets for this case
        Member m = Make();
        for (int mode : c.modes)
            UpdateManager::RegisterSlicedUpdate(&m, static_cast<Mode>(mode));
        for (int i = 0; i < 6; ++i)
            Pass();
        EXPECT_EQ(m.frames, c.expected) << "first mode " << c.modes[0];
    }
}

TEST_F(UpdateManagerTest, DeregisteredMembersAreNeverCalledAgain) {
    Member a = Make(), b = Make();
    UpdateManager::RegisterSlicedUpdate(&a, Mode::Always);
    UpdateManager::RegisterSlicedUpdate(&b, Mode::BucketB);
    Pass();
    Pass();
    UpdateManager::DeregisterSlicedUpdate(&a);
    UpdateManager::DeregisterSlicedUpdate(&b);
    UpdateManager::DeregisterSlicedUpdate(&b); // harmless
    Pass();
    Pass();
    EXPECT_EQ(a.frames, (std::vector<int>{1, 2}));
    EXPECT_EQ(b.frames, (std::vector<int>{2}));
    EXPECT_EQ(UpdateManager::MemberCount(Mode::BucketA), 0u);
    EXPECT_EQ(UpdateManager::MemberCount(Mode::BucketB), 0u);
}

TEST_F(UpdateManagerTest, BucketTimeSpansCoverTwoFramesAndAreZeroWhenFrozen) {
    struct Step {
        float dt;
        float timeA, timeB;
    };
    // dt per pass, then TimeA / TimeB after it (A runs first).
    const Step steps[] = {{0.02f, 0.02f, 0.0f}, {0.03f, 0.02f, 0.05f}, {0.01f, 0.04f, 0.05f},
                          {0.0f, 0.04f, 0.01f}, {0.0f, 0.0f, 0.01f},   {0.0f, 0.0f, 0.0f}};
    for (const auto& s : steps) {
        Pass(s.dt);
        EXPECT_FLOAT_EQ(UpdateManager::deltaTime, s.dt);
        EXPECT_NEAR(UpdateManager::TimeA, s.timeA, 1e-6f);
        EXPECT_NEAR(UpdateManager::TimeB, s.timeB, 1e-6f);
    }
}

TEST_F(UpdateManagerTest, GameShouldMoveFollowsTheRunFlagsOneFrameLate) {
    bool seen = true;
    Member reader = Make();
    reader.action = [&] { seen = UpdateManager::gameShouldMove; };
    UpdateManager::RegisterSlicedUpdate(&reader, Mode::Always);
    for (RunState frozen : {RunState::Paused, RunState::Dead, RunState::Resuming}) {
        SCOPED_TRACE(RunStateName(frozen));
        testing::SetRunState(frozen);
        Pass();
        EXPECT_TRUE(seen); // members still read last frame's value
        EXPECT_FALSE(UpdateManager::gameShouldMove);
        testing::SetRunState(RunState::Playing);
        Pass();
        EXPECT_FALSE(seen);
        EXPECT_TRUE(UpdateManager::gameShouldMove);
    }
    testing::SetRunState(RunState::Menu); // the menu still scrolls
    Pass();
    EXPECT_TRUE(UpdateManager::gameShouldMove);
}

TEST_F(UpdateManagerTest, AFailingMemberIsContainedAndThePassCompletes) {
    LogCapture log;
    Member bad = Make(), good = Make();
    bad.action = [] { throw std::runtime_error("broken"); };
    UpdateManager::RegisterSlicedUpdate(&bad, Mode::Always);
    UpdateManager::RegisterSlicedUpdate(&good, Mode::Always);
    testing::SetRunState(RunState::Paused);
    Pass(0.02f);
    EXPECT_EQ(good.frames, (std::vector<int>{1}));
    EXPECT_TRUE(log.Contains("UpdateManager: a member failed in BatchUpdate: broken"));
    EXPECT_FALSE(UpdateManager::gameShouldMove); // step 6 ran
    Pass(0.03f);
    EXPECT_NEAR(UpdateManager::TimeB, 0.05f, 1e-6f); // steps 4 and 5 ran
}

TEST_F(UpdateManagerTest, ChangesDuringAPassApplyAfterIt) {
    Member spawner = Make(), spawned = Make(), doomed = Make();
    spawner.action = [&] {
        if (frame == 1) {
            UpdateManager::RegisterSlicedUpdate(&spawned, Mode::Always);
            UpdateManager::DeregisterSlicedUpdate(&doomed);
        }
    };
    UpdateManager::RegisterSlicedUpdate(&spawner, Mode::Always);
    UpdateManager::RegisterSlicedUpdate(&doomed, Mode::Always);
    Pass();
    Pass();
    EXPECT_EQ(spawned.frames, (std::vector<int>{2}));
    EXPECT_TRUE(doomed.frames.empty()); // removed before its turn: not called in that pass
    EXPECT_EQ(UpdateManager::MemberCount(Mode::BucketA), 2u);
}

// The scheduler's sets and the row registry belong to a runtime: reaching them with none is a
// programming error, and it stops the program instead of touching state nobody owns.
TEST(UpdateManagerDeathTest, TheStaticCallsNeedARuntime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(Runtime::CurrentOrNull(), nullptr);
    Member member;
    EXPECT_DEATH(UpdateManager::RegisterSlicedUpdate(&member, Mode::Always), "");
    EXPECT_DEATH(UpdateManager::RunPass(0.02f), "");
    EXPECT_DEATH((void)MoveObstacles::Rows(), "");
}

} // namespace
} // namespace dl
