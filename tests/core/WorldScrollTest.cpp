// The scrolling world: the speed ramp, the movers, a row's life in the registry, and the moving,
// rotating and spinning behaviours.
#include <cmath>

#include "common/RunStates.h"
#include "common/TrackFixture.h"
#include "core/Spinner.h"

namespace dl::testing {
namespace {

// Rows are placed by hand and the world speed is pinned, so each test can work out positions as
// speed times frame time instead of depending on random draws.
class WorldScrollTest : public TrackTest {
protected:
    // A constant world speed: speed and smoothedSpeed equal, and no ramp outside a run.
    void Cruise(float speed) {
        // Both values are set because smoothedSpeed closes in on speed over time; setting one
        // alone would make the distance per frame drift during the test.
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = speed;
    }
    // Creates a row at a world position and registers it as the spawner's rows are. The reference
    // is good only until the movers destroy the row, so tests that expect a removal hold it in a
    // Ref.
    SceneObject& Row(const TemplateRef& origin, float z, float x = 0) {
        SceneObject& row = rt.Instantiate(origin, obstacles, {x, 0.2f, z});
        EXPECT_TRUE(MoveObstacles::Register(row));
        return row;
    }
};

TEST_F(WorldScrollTest, ARowFadesInSwitchesItsVolumesOnScoresOnceAndLeaves) {
    // With 0.25 s at speed 2 each move is exactly 0.5, which a float holds without rounding. The
    // row therefore reaches 45, 42.5 and 40 exactly, and the equality tests in the loop do fire.
    driver.SetDt(0.25f);
    Cruise(2.0f); // 0.5 units per frame
    ScoreGlobals::combo = 10;
    SceneObject& row = Row(flow->ObstaclesBase[0], 50.0f);
    // The Ref turns false when the row is destroyed, which ends the loop. The raw component
    // pointers are not used after that point.
    Ref<SceneObject> ref(row);
    auto* tags = row.GetComponent<GameTags>();
    auto* handler = row.GetComponent<ObstacleColliderHandler>();
    auto* box = row.GetComponent<BoxTrigger>();
    EXPECT_FALSE(box->Enabled()) << "the template's setting applies from creation";

    int scored = 0;
    for (int frame = 0; ref; ++frame) {
        // Going from 50 to below 0 takes about a hundred frames, so this limit is met only if the
        // row is never removed.
        ASSERT_LT(frame, 200);
        const float before = row.Position().z; // every rule reads the position before the move
        const std::int64_t score = ShipGlobals::tmpScore;
        driver.Step();
        if (!ref) {
            EXPECT_LT(before, 0.0f) << "removed once its pre-move z is below 0";
            break;
        }
        EXPECT_FLOAT_EQ(before - 0.5f, row.Position().z);
        // The scale grows from 0 at 45 to 1 at 40 and is clamped on both sides. Between 40 and 35
        // it is already 1, so it does not jump where this branch hands over to the next.
        if (before > 35.0f) {
            EXPECT_FLOAT_EQ(Clamp01((45.0f - before) / 5.0f), row.localScale.x) << before;
            EXPECT_EQ(row.localScale.x, row.localScale.z);
        } else {
            EXPECT_FLOAT_EQ(1.0f, row.localScale.y) << before;
        }
        // The limit is strict: a row read at exactly 10 still has its volumes off, and the next
        // reading, 9.5, switches them on.
        EXPECT_EQ(before < 10.0f, handler->collisionsActive) << before;
        EXPECT_EQ(before < 10.0f, box->Enabled()) << before;
        // ContainScore is what keeps a row from scoring twice. It is still set at a reading of 2.5
        // and gone after the pass that reads 2.0, the same pass that pays the score.
        EXPECT_EQ(before >= 2.5f, tags->ContainScore) << before;
        if (ShipGlobals::tmpScore != score) {
            ++scored;
            EXPECT_EQ(3, ShipGlobals::tmpScore - score) << "sqrt(10), truncated";
            EXPECT_LT(before, 2.5f);
            EXPECT_FLOAT_EQ(11.0f, ScoreGlobals::combo);
        }
        // The readings of the edge cases themselves.
        if (before == 45.0f) {
            EXPECT_FLOAT_EQ(0.0f, row.localScale.x);
        }
        if (before == 42.5f) {
            EXPECT_FLOAT_EQ(0.5f, row.localScale.x);
        }
        if (before == 40.0f) {
            EXPECT_FLOAT_EQ(1.0f, row.localScale.x);
        }
    }
    EXPECT_EQ(1, scored);
    EXPECT_TRUE(MoveObstacles::obstacleTransforms().empty());
    EXPECT_TRUE(MoveObstacles::obstacleGameTags().empty());
}

TEST_F(WorldScrollTest, DistancesAreWorldUnitsWhereverTheContainersSit) {
    driver.SetDt(0.25f);
    Cruise(2.0f);
    struct Case {
        const char* name;
        Vec3 position, angles, scale;
    };
    // Each container would spoil a move made in local units. In the scaled one, 0.5 local units
    // would be 1.0 in the world and take the row from 1.2 to 0.2 instead of 0.7.
    const Case cases[] = {{"shifted", {0, 0, 5}, {}, Vec3::One()},
                          {"scaled", {0, 0, 0}, {}, {2, 2, 2}},
                          {"turned", {0, 0, 3}, {0, 0, 90}, Vec3::One()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        obstacles->localPosition = c.position;
        obstacles->localEulerAngles = c.angles;
        obstacles->localScale = c.scale;
        Ref<SceneObject> row(Row(flow->ObstaclesBase[0], 1.2f));
        driver.Step();
        ASSERT_TRUE(row);
        EXPECT_NEAR(0.7f, row->Position().z, 1e-4f);
        // Two more moves of 0.5 take the row from 0.7 through 0.2 to -0.3. It is still there
        // because the pass that moved it below 0 had read 0.2.
        driver.Run(2);
        ASSERT_TRUE(row);
        EXPECT_NEAR(-0.3f, row->Position().z, 1e-4f);
        driver.Step(); // pre-move z below 0: removed
        EXPECT_FALSE(row);
    }
}

TEST_F(WorldScrollTest, PassScoreFollowsTheComboAndARowSkippingPastZeroScoresOnce) {
    struct Case {
        float combo;
        std::int64_t score;
        float comboAfter;
    };
    driver.SetDt(0.25f);
    driver.Step();
    // The score is the root of the combo, truncated: 3.16 gives 3 and 100 gives 10. A combo of 0
    // pays nothing, yet passing the row still raises the combo to 1.
    for (const Case& c : {Case{10, 3, 11}, Case{0, 0, 1}, Case{100, 10, 101}}) {
        SCOPED_TRACE(c.combo);
        // Score and combo are globals that outlive a case, so both are set anew for each one.
        ShipGlobals::tmpScore = 0;
        ScoreGlobals::combo = c.combo;
        Cruise(16.0f); // 4 units per frame: from 3 straight to -1
        Ref<SceneObject> row(Row(flow->ObstaclesBase[0], 3.0f));
        driver.Step();
        ASSERT_TRUE(row);
        EXPECT_EQ(0, ShipGlobals::tmpScore) << "3 is not yet within 2.5";
        EXPECT_FLOAT_EQ(-1.0f, row->Position().z);
        // This pass reads -1, which is within scoring range and also past the removal limit.
        // Scoring has to come before removal, or a fast row would leave without paying.
        driver.Step();
        EXPECT_FALSE(row) << "removed in the pass that scores it";
        EXPECT_EQ(c.score, ShipGlobals::tmpScore);
        EXPECT_FLOAT_EQ(c.comboAfter, ScoreGlobals::combo);
    }
}

TEST_F(WorldScrollTest, APickedUpTokenGoesOnTheNextPassWhereverItIs) {
    driver.Step();
    Ref<SceneObject> token(Row(flow->CointToken, 30.0f, 1.0f));
    Ref<SceneObject> row(Row(flow->ObstaclesBase[0], 30.0f));
    // Sets by hand the mark that asks for removal. At z 30 neither token nor row is near the limit
    // at 0, so only the mark can explain why one of them goes.
    token->GetComponent<GameTags>()->DestroyObstacle = true;
    driver.Step();
    EXPECT_FALSE(token);
    EXPECT_TRUE(row);
    ASSERT_EQ(1u, MoveObstacles::obstacleTransforms().size());
    // The token was registered first, so the row has to move up to index 0 when the token's entry
    // is taken out.
    EXPECT_EQ(row.Get(), MoveObstacles::obstacleTransforms()[0].Get());
}

TEST_F(WorldScrollTest, NothingMovesScoresOrLeavesWhileTheRunIsFrozen) {
    driver.SetDt(0.1f);
    driver.Run(3); // tiles and scenery in place
    for (RunState frozen : {RunState::Paused, RunState::Dead, RunState::Resuming}) {
        SCOPED_TRACE(RunStateName(frozen));
        // Row and token are both due for a change, one to score and one to be removed, so a freeze
        // that stopped only the scrolling would be noticed.
        Ref<SceneObject> row(Row(flow->ObstaclesBase[0], 1.0f));    // within scoring range
        Ref<SceneObject> token(Row(flow->CointToken, 20.0f, 1.0f)); // picked up
        token->GetComponent<GameTags>()->DestroyObstacle = true;
        SetRunState(frozen);
        // The movers learn of it at the end of the first pass; in a run the spawner fills the
        // track up to the horizon in the second.
        driver.Run(2);
        ASSERT_TRUE(row);
        const float rowZ = row->Position().z;
        const float tileZ = tiles->Child(0)->Position().z;
        const float sceneryZ = environments->Child(0)->Position().z;
        const std::int64_t score = ShipGlobals::tmpScore;
        // Counted only now because the spawner may just have added rows of its own; the freeze has
        // to hold the number, whatever it is.
        const std::size_t entries = MoveObstacles::obstacleTransforms().size();
        driver.Run(20);
        EXPECT_TRUE(row);
        EXPECT_EQ(rowZ, row->Position().z);
        EXPECT_EQ(tileZ, tiles->Child(0)->Position().z);
        EXPECT_EQ(sceneryZ, environments->Child(0)->Position().z);
        EXPECT_EQ(score, ShipGlobals::tmpScore);
        EXPECT_EQ(entries, MoveObstacles::obstacleTransforms().size());
        // Going to the menu lets the world move again, and 3 s are enough for the row at 1 to
        // leave and the marked token to be removed before the next state is tried.
        SetRunState(RunState::Menu);
        driver.Run(30); // moving again: both leave
        EXPECT_FALSE(row);
        EXPECT_FALSE(token);
    }
}

TEST_F(WorldScrollTest, TilesScrollAtTheSmoothedSpeedAndSceneryAtHalfInTheMenu) {
    driver.SetDt(0.125f);
    driver.Run(2);
    Cruise(8.0f);
    // The second child is used because the first sits at 0 and does not survive the step. At speed
    // 8 and 0.125 s a tile moves 1.0 and scenery 0.5.
    SceneObject* tile = tiles->Child(1);
    SceneObject* scenery = environments->Child(1);
    const float tileZ = tile->Position().z;
    const float sceneryZ = scenery->Position().z;
    driver.Step();
    EXPECT_FLOAT_EQ(tileZ - 1.0f, tile->Position().z);
    EXPECT_FLOAT_EQ(sceneryZ - 0.5f, scenery->Position().z);
    EXPECT_FLOAT_EQ(8.0f, GameSpeed::Globals::speed) << "no ramp in the menu";
    // The first tile (at 0) went behind the ship and was destroyed.
    for (const SceneObject* t : tiles->Children())
        EXPECT_GE(t->Position().z, 0.0f);
}

TEST_F(WorldScrollTest, SpeedRampsOnlyWhilePlayingAndTheSmoothingHasATimeConstantOfAFifth) {
    // The ramp and the smoothing are compared with their continuous formulas, so the frames are
    // kept very short to hold the stepping error within the tolerances.
    driver.SetDt(1.0f / 600.0f);
    driver.Step();
    SetRunState(RunState::Playing);
    Cruise(8.0f);
    driver.RunFor(10.0f);
    // The square of the speed grows by 0.8 per second: 64 + 8 = 72 after ten seconds, whose root
    // is 8.49.
    EXPECT_NEAR(std::sqrt(64.0f + 0.8f * 10.0f), GameSpeed::Globals::speed, 0.005f); // 8.49

    SetRunState(RunState::Menu);
    Cruise(8.0f);
    driver.RunFor(10.0f);
    EXPECT_FLOAT_EQ(8.0f, GameSpeed::Globals::speed);

    // Changed in the menu, where the ramp is off, so speed stays at 9 and only the smoothing
    // moves. After one time constant the gap of 1 has shrunk to 0.37, which puts smoothedSpeed
    // near 8.63.
    GameSpeed::Globals::speed = 9.0f; // a step of 1 is 63 % closed after 0.2 s
    driver.RunFor(0.2f);
    EXPECT_NEAR(8.0f + (1.0f - std::exp(-1.0f)), GameSpeed::Globals::smoothedSpeed, 0.01f);
}

TEST_F(WorldScrollTest, MovingObstaclesSweepAllLanesAndTurnPastTheOuterOnes) {
    driver.SetDt(0.1f);
    Cruise(0); // the row stays at its z while it sweeps
    SceneObject& row = Row(flow->ObstaclesMove[0], 30.0f);
    auto* mover = row.GetComponent<MovingObstacle>();
    // The first step draws the random speed. The test's own speed and direction are set after it,
    // since the draw would overwrite them.
    driver.Step();
    EXPECT_GE(mover->speed, 0.7f);
    EXPECT_LE(mover->speed, 1.5f);
    mover->speed = 1.0f;
    mover->left = false;
    row.SetPosition({0, 0.2f, 30});
    float minX = 0, maxX = 0;
    int turns = 0;
    bool left = mover->left;
    // At 1 unit per second the row covers 6 units, and a sweep from one side to the other is about
    // 2.2, so at least two turns fit even though the first sweep starts in the middle.
    for (int i = 0; i < 60; ++i) { // 6 s: three sweeps
        driver.Step();
        const float x = row.Position().x;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        if (mover->left != left) {
            ++turns;
            EXPECT_GT(std::fabs(x), 1.0f) << "turns only once past the outer lane";
            left = mover->left;
        }
    }
    EXPECT_GE(turns, 2);
    // The turn comes only after x has passed 1, so the row can overshoot by one frame's move: 1.0
    // x 0.1 s = 0.1.
    EXPECT_LE(maxX, 1.1f + 1e-4f);
    EXPECT_GE(minX, -1.1f - 1e-4f);
    rt.SetTimeScale(0);
    const float x = row.Position().x;
    driver.Run(5);
    EXPECT_EQ(x, row.Position().x) << "frozen with the game clock";
}

TEST_F(WorldScrollTest, RotatingObstaclesDrawRateAndDirectionAndTurnAboutZ) {
    driver.SetDt(0.1f);
    Cruise(0);
    constexpr int kCount = 400;
    std::vector<RotatingObstacle*> rotors;
    for (int i = 0; i < kCount; ++i)
        rotors.push_back(Row(flow->ObstaclesRotate[0], 40.0f).GetComponent<RotatingObstacle>());
    driver.Step();
    int positive = 0;
    for (const RotatingObstacle* r : rotors) {
        // The bounds are about 57.3 and 171.9 degrees per second. The sign is the direction, so
        // the size is checked without it and the signs are counted separately.
        EXPECT_GE(std::fabs(r->speed), 180.0f / 3.14159265f - 1e-3f);
        EXPECT_LE(std::fabs(r->speed), 540.0f / 3.14159265f + 1e-3f);
        positive += r->speed > 0;
    }
    EXPECT_NEAR(0.5, positive / double(kCount), Tolerance(0.5, kCount));

    RotatingObstacle& rotor = *rotors[0];
    SceneObject& row = rotor.Owner();
    // Clears the angle gained in the first step, so the readings below start from zero.
    row.localEulerAngles = {};
    rotor.speed = 30.0f;
    driver.Run(10); // 1 s
    EXPECT_NEAR(30.0f, row.EulerAngles().z, 1e-2f);
    rotor.speed = -60.0f;
    driver.Run(10);
    // One second at -60 takes the angle from 30 to -30, which is read back as 330.
    EXPECT_NEAR(330.0f, row.EulerAngles().z, 1e-2f);
}

TEST_F(WorldScrollTest, SpinnersTurnTheirOwnAxesAndDeregisterWhenDestroyed) {
    driver.SetDt(0.5f);
    SceneObject& deco = rt.CreateObject("Deco");
    auto& spinner = deco.AddComponent<Spinner>(10.0f, 0.0f, -20.0f);
    driver.Step();
    EXPECT_EQ(&deco, spinner.drivenSlot.Get());
    driver.Step();
    // Two steps of 0.5 s make one second, so each angle equals its rate.
    EXPECT_FLOAT_EQ(10.0f, deco.localEulerAngles.x);
    EXPECT_FLOAT_EQ(-20.0f, deco.localEulerAngles.z);
    // Compared as a difference, so the test does not depend on what else is registered in the
    // bucket.
    const std::size_t members = UpdateManager::MemberCount(UpdateManager::UpdateMode::BucketA);
    rt.Destroy(deco);
    driver.Step();
    EXPECT_EQ(members - 1, UpdateManager::MemberCount(UpdateManager::UpdateMode::BucketA));
}

TEST_F(WorldScrollTest, ACollisionSwitchDrivesEveryVolumeOfItsObject) {
    SceneObject& object = rt.CreateObject("Two");
    auto& a = object.AddComponent<BoxTrigger>();
    auto& b = object.AddComponent<BoxTrigger>();
    // Added after both volumes, and no step follows: the handler already lists the two, and
    // SetCollision acts on them at once.
    auto& handler = object.AddComponent<ObstacleColliderHandler>(true);
    EXPECT_EQ(2u, handler.boxColliders.size());
    EXPECT_TRUE(a.Enabled() && b.Enabled());
    handler.SetCollision(false);
    EXPECT_FALSE(a.Enabled() || b.Enabled());
    EXPECT_FALSE(handler.collisionsActive);
}

// A bare object lacks the components a row is registered with. It has to be refused as a whole,
// because the registry keeps parallel lists and a partial entry would put them out of step.
TEST_F(WorldScrollTest, AnUnregistrableRowIsLoggedAndLeftOutOfTheRegistry) {
    SceneObject& bare = rt.CreateObject("Bare", obstacles);
    EXPECT_FALSE(MoveObstacles::Register(bare));
    EXPECT_TRUE(log.Contains("cannot be registered"));
    EXPECT_TRUE(MoveObstacles::obstacleTransforms().empty());
}

} // namespace
} // namespace dl::testing
