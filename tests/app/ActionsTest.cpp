/*
 * Sends player actions through ApplyAction into a built run scene, lets the game run for a moment
 * and checks the run state, the purse or the charges that result. The same action can mean
 * different things in different run states, so each test first brings the scene into the state it
 * needs. Run state, purse and ship values are static and shared with the game. The last two tests
 * save, clear those values and build a second scene, so what they read there comes from the stored
 * save.
 */
#include "app/common/Actions.h"

#include <gtest/gtest.h>

#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "desktop/SceneFixture.h"
#include "platform/Application.h"
#include "progression/Variables.h"
#include "ship/Ship.h"

namespace dl::app {
namespace {

class ActionsTest : public desktop::SceneTest {
protected:
    void Do(Action a, float then = 0.1f) {
        ApplyAction(a, scene);
        Run(then);
    }
    // Sets the health to zero before reporting the death, so that the ship's values and the run
    // state agree.
    void Die() {
        ShipGlobals::health = 0;
        scene.flow->Dead();
        Run(0.1f);
    }
};

TEST_F(ActionsTest, APlayerWalksThroughTheRunStates) {
    // Gives the new scene its first frames, after which it is in the menu and can take actions.
    Run(0.1f);
    Do(Action::Start);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    Do(Action::Start); // no restart of a running run
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    Do(Action::Pause);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Paused);
    Do(Action::Resume);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Resuming);
    // Resuming is a state of its own with a delay: it still holds 0.1 after the action and is over
    // by 2.1.
    Run(2.0f);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Playing);
    Do(Action::Stop);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
}

TEST_F(ActionsTest, TheBackKeyPausesOnlyARunThatPlays) {
    Run(0.1f);
    Do(Action::Back);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    Do(Action::Start);
    Do(Action::Back);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Paused);
    Do(Action::Back); // in the pause menu it does not resume
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Paused);
}

TEST_F(ActionsTest, ResumeInTheDeadMenuIsThePaidResume) {
    Run(0.1f);
    Do(Action::Start);
    Die();
    ASSERT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
    // The resume costs one, so an empty purse is the case just below the price.
    Variables::Globals::premiumCurrency = 0;
    Do(Action::Resume);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead); // cannot pay
    Do(Action::Start);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead); // Enter does not throw the purse away
    Variables::Globals::premiumCurrency = 3;
    Do(Action::Resume);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Resuming);
    // Three less the price of one. The two refused actions before it took nothing.
    EXPECT_EQ(Variables::Globals::premiumCurrency, 2);
}

TEST_F(ActionsTest, SlowDownSpendsAChargeOnlyInPlayAndQuitAsksToClose) {
    Run(0.1f);
    ShipGlobals::slowdownCount = 1;
    Do(Action::SlowDown);
    EXPECT_EQ(ShipGlobals::slowdownCount, 1);
    Do(Action::Start);
    // Set again so that the count is known, whatever starting the run did to it.
    ShipGlobals::slowdownCount = 1;
    Do(Action::SlowDown);
    EXPECT_EQ(ShipGlobals::slowdownCount, 0);
    EXPECT_FALSE(Application::QuitRequested());
    // No frame is run afterwards: the request must be visible as soon as the action returns.
    ApplyAction(Action::Quit, scene);
    EXPECT_TRUE(Application::QuitRequested());
}

} // namespace
} // namespace dl::app

namespace dl::app {
namespace {

TEST_F(ActionsTest, QuittingMidRunKeepsWhatTheCheckpointsBanked) {
    Run(0.2f);
    Do(Action::Start);
    // What a checkpoint banks goes into the wallet at once, but the game saves it only later.
    Variables::Globals::commonCurrency += 120;
    Variables::Globals::highscore = 120;
    // Taken from the wallet rather than written as a number, because the amount it held before the
    // 120 is not fixed here.
    const auto banked = Variables::Globals::commonCurrency;
    SaveBeforeQuit();

    // Wipes the values in memory; without this the checks below would pass even if nothing had
    // been saved.
    testing::ResetGlobals();
    Runtime again;
    const scene::RunScene reloaded = scene::BuildRunScene(again);
    ASSERT_NE(reloaded.variables, nullptr);
    EXPECT_EQ(Variables::Globals::commonCurrency, banked);
    EXPECT_EQ(Variables::Globals::highscore, 120);
}

TEST_F(ActionsTest, QuittingFromTheMenuWritesNothing) {
    Run(0.2f);
    Variables::Globals::commonCurrency = 77; // not a change the game would make in the menu
    SaveBeforeQuit();
    testing::ResetGlobals();
    Runtime again;
    (void)scene::BuildRunScene(again);
    // The 77 existed only in memory, so finding it after the reload would mean that quitting from
    // the menu had saved.
    EXPECT_NE(Variables::Globals::commonCurrency, 77);
}

} // namespace
} // namespace dl::app
