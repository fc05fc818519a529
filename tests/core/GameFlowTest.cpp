// The run state: every operation in every state, the resume price, the countdown on real time,
// the invincibility after a paid resume, focus loss, and what starting and stopping reset.
#include <filesystem>
#include <limits>

#include "common/TrackFixture.h"
#include "core/SaveRequest.h"
#include "core/UIDriverGlobals.h"
#include "platform/Application.h"
#include "platform/AudioMixer.h"
#include "platform/MixerSnapshot.h"
#include "presentation/AudioDriver.h"

namespace dl::testing {
namespace {

using Run = GameFlow::Globals;

using State = RunState;

// Adds ways to reach each run state on top of the ship scene. Tests call Enter to get to a state
// through GameFlow's own operations, so the track, ship and timers are left as real play leaves
// them, then act and read the result back through Current and FiredTriggers.
class GameFlowTest : public ShipTest {
protected:
    // Frames of 0.1 s let the tests count time in steps: the 1.5 s countdown is 15 frames. One
    // frame runs before the test body, so it starts on a scene that has already been updated once.
    void SetUp() override {
        driver.SetDt(0.1f);
        driver.Step();
    }

    // The state, and a check that the operations only ever leave one of the five exact flag
    // combinations behind.
    static State Current() {
        // Dead and Resuming also count as paused, so gameIsPaused alone cannot tell the three
        // frozen states apart. The checks don't abort, so the caller still gets the state after a
        // mismatch.
        const State state = GameFlow::CurrentRunState();
        EXPECT_EQ(Run::gameIsRunning, state != State::Menu);
        EXPECT_EQ(Run::dead, state == State::Dead);
        EXPECT_EQ(Run::gameIsResuming, state == State::Resuming);
        EXPECT_EQ(Run::gameIsPaused,
                  state == State::Paused || state == State::Dead || state == State::Resuming);
        return state;
    }
    // The game clock stands in the three frozen states and runs in the other two, the menu
    // included.
    static float TimeScaleOf(State s) {
        return s == State::Menu || s == State::Playing ? 1.0f : 0.0f;
    }

    // Back to the menu through the operations themselves.
    void ToMenu() {
        // StopGame is refused while playing or resuming, so those states must be left first. A
        // countdown is run out (1.6 s is past "GO" at 1.5 s), which leads to Playing, then a pause
        // leads to a state that StopGame accepts. From the menu itself StopGame changes nothing.
        if (Current() == State::Resuming)
            driver.RunFor(1.6f);
        if (Current() == State::Playing)
            flow->PauseGame();
        flow->StopGame();
        ASSERT_EQ(State::Menu, Current());
    }
    // Each call passes through the menu and starts a new run, so the count of paid resumes is back
    // at 0 and the next price is 1. The ASSERT ends only this helper, not the test that called it.
    void Enter(State s) {
        ToMenu();
        ResetTriggers();
        if (s == State::Menu)
            return;
        flow->StartGame();
        // A countdown starts from the pause menu here, so Resuming takes start, pause and resume
        // in that order, and costs nothing.
        if (s == State::Paused || s == State::Resuming)
            flow->PauseGame();
        if (s == State::Resuming)
            flow->ResumeGame();
        if (s == State::Dead)
            flow->Dead();
        ASSERT_EQ(s, Current());
        // The way into the state fires triggers of its own. Clearing them leaves only what the
        // test itself causes.
        ResetTriggers();
    }
    void ResetTriggers() {
        for (const char* t : {"InGame", "PauseMenu", "ResumeGame", "DeadMenu", "MainMenu"})
            menu->ResetTrigger(t);
    }
    // Reading leaves the triggers set, so a test that wants to see only later ones calls
    // ResetTriggers first. The names come out in the order of this list, not in the order they
    // were fired.
    std::vector<std::string> FiredTriggers() const {
        std::vector<std::string> out;
        for (const char* t : {"InGame", "PauseMenu", "ResumeGame", "DeadMenu", "MainMenu"})
            if (menu->IsTriggerSet(t))
                out.emplace_back(t);
        return out;
    }
    [[nodiscard]] bool SaveFileWritten() const {
        (void)SaveRequest::Flush(); // saves land on the writer thread
        // The data folder is this test's own temporary one, so the file can exist only if this
        // test has saved.
        return std::filesystem::exists(dataDir.File("data.bin"));
    }
};

// Runs eight operations from each of the five states, 40 cases in all. A refused operation must
// leave everything as it was: state, time scale, triggers, currency and track.
TEST_F(GameFlowTest, EveryOperationInEveryStateFollowsTheGuards) {
    using S = State;
    struct Op {
        const char* name;
        std::function<void()> call;
        // Indexed by the numeric value of RunState, so the columns must keep the order of that
        // enum. An entry equal to its own column's state means that the operation is refused
        // there.
        S to[5];             // from Menu, Playing, Paused, Dead, Resuming
        const char* trigger; // fired when the state changes
    };
    const Op ops[] = {
        {"StartGame",
         [this] { flow->StartGame(); },
         {S::Playing, S::Playing, S::Paused, S::Playing, S::Resuming},
         "InGame"},
        {"PauseGame",
         [this] { flow->PauseGame(); },
         {S::Menu, S::Paused, S::Paused, S::Dead, S::Resuming},
         "PauseMenu"},
        // Not from the dead menu: that resume has a price (PayResume).
        {"ResumeGame",
         [this] { flow->ResumeGame(); },
         {S::Menu, S::Playing, S::Resuming, S::Dead, S::Resuming},
         "ResumeGame"},
        {"Dead",
         [this] { flow->Dead(); },
         {S::Menu, S::Dead, S::Paused, S::Dead, S::Resuming},
         "DeadMenu"},
        {"PayResume",
         [this] { flow->PayResume(); },
         {S::Menu, S::Playing, S::Paused, S::Resuming, S::Resuming},
         "ResumeGame"},
        {"ResumeFromDead",
         [this] { flow->ResumeFromDead(); },
         {S::Menu, S::Playing, S::Paused, S::Resuming, S::Resuming},
         "ResumeGame"},
        {"StopGame",
         [this] { flow->StopGame(); },
         {S::Menu, S::Playing, S::Menu, S::Menu, S::Resuming},
         "MainMenu"},
        {"focus loss",
         [this] {
             driver.SetFocus(false);
             // A frame of zero length delivers the focus change without moving any timer, so a
             // running countdown stays where it is. Focus is given back afterwards, so that the
             // next case does not begin without it.
             driver.Step(0.0f); // delivered in the next frame
             driver.SetFocus(true);
         },
         {S::Menu, S::Paused, S::Paused, S::Dead, S::Resuming},
         "PauseMenu"},
    };
    for (const Op& op : ops) {
        for (S from : {S::Menu, S::Playing, S::Paused, S::Dead, S::Resuming}) {
            SCOPED_TRACE(std::string(op.name) + " from " + RunStateName(from));
            Enter(from);
            // Set after Enter and well above the price of 1, so a refusal can only come from the
            // state. The one paid case, PayResume from Dead, leaves 99; ResumeFromDead reaches the
            // same state for free.
            Variables::Globals::premiumCurrency = 100;
            // Remembers the first row to show that a refused call doesn't rebuild the track. With
            // no rows the reference is empty and the check below is skipped.
            const Ref<SceneObject> firstRow = MoveObstacles::obstacleTransforms().empty()
                                                  ? Ref<SceneObject>()
                                                  : MoveObstacles::obstacleTransforms()[0];
            op.call();
            const S to = op.to[static_cast<int>(from)];
            EXPECT_EQ(RunStateName(to), std::string(RunStateName(Current())));
            EXPECT_EQ(TimeScaleOf(to), rt.TimeScale());
            const bool changed = to != from;
            // A change of state fires exactly one trigger and a refusal fires none, even though
            // the table names a trigger for each operation.
            EXPECT_EQ(changed ? std::vector<std::string>{op.trigger} : std::vector<std::string>{},
                      FiredTriggers());
            const bool paid = std::string(op.name) == "PayResume" && changed;
            EXPECT_EQ(paid ? 99 : 100, Variables::Globals::premiumCurrency);
            if (!changed && firstRow) {
                ASSERT_FALSE(MoveObstacles::obstacleTransforms().empty());
                EXPECT_EQ(firstRow, MoveObstacles::obstacleTransforms()[0]) << "track untouched";
            }
        }
    }
}

// The prices run 1, 2, 5 and then the same times ten for every three resumes. For 31 resumes, 31 =
// 3 * 10 + 1 gives the second step, 2, times 10^10 = 20000000000. From 57 on the value would pass
// the 64-bit maximum, so it must stay there and never wrap to a negative price.
TEST_F(GameFlowTest, ResumePricesRiseAndSaturateAtTheTopOfTheRange) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int32_t resumes;
        std::int64_t price;
    };
    const Case cases[] = {
        {0, 1},
        {1, 2},
        {2, 5},
        {3, 10},
        {4, 20},
        {5, 50},
        {6, 100},
        {30, 10000000000},
        {31, 20000000000},
        {33, 99999997952},         // 10^11 is no longer exact in single precision
        {56, 4999999921533747200}, // the last price below the range's end
        {57, kMax},                // 10^19 leaves the range: held at the top
        {58, kMax},
        {59, kMax},
        {1000, kMax},
        {std::numeric_limits<std::int32_t>::max(), kMax},
        {-1, 1}, // not a count of resumes: priced as none
    };
    for (const Case& c : cases) {
        // The count is written directly, as the price depends on it alone and needs no run in
        // progress.
        flow->respawnCouter = c.resumes;
        EXPECT_EQ(c.price, flow->GetRespawnPrice()) << c.resumes;
    }
}

// Follows one run through a refused payment, an exact one, a repeated tap and a restart. The price
// comes from the count, so the count may rise only when the currency is really taken.
TEST_F(GameFlowTest, PaidResumesRaiseThePriceUntilARestartResetsIt) {
    Enter(State::Dead);
    // One short of the price of 5, to catch a payment that goes through on too little. The exact
    // amount of 5 is tried next and must leave 0.
    Variables::Globals::premiumCurrency = 4;
    flow->respawnCouter = 2; // price 5
    flow->PayResume();
    EXPECT_EQ(State::Dead, Current()) << "not enough premium currency: nothing happens";
    EXPECT_EQ(4, Variables::Globals::premiumCurrency);
    EXPECT_EQ(2, flow->respawnCouter);

    Variables::Globals::premiumCurrency = 5;
    flow->PayResume();
    EXPECT_EQ(State::Resuming, Current());
    EXPECT_EQ(0, Variables::Globals::premiumCurrency);
    EXPECT_EQ(3, flow->respawnCouter);

    // A second tap while the countdown runs must not take the next price.
    Variables::Globals::premiumCurrency = 100;
    flow->PayResume();
    EXPECT_EQ(100, Variables::Globals::premiumCurrency);
    EXPECT_EQ(3, flow->respawnCouter);

    // Dead is accepted only while playing, so the countdown has to finish first. The count of 3
    // then prices the next resume at 10.
    driver.RunFor(1.6f);
    ASSERT_EQ(State::Playing, Current());
    flow->Dead();
    EXPECT_EQ(10, flow->GetRespawnPrice());
    flow->StartGame(); // a new run from the dead menu
    EXPECT_EQ(0, flow->respawnCouter);
    EXPECT_EQ(1, flow->GetRespawnPrice());
}

// The expected positions fit 15 times the base speed, held between 100 and the checkpoint spacing.
// Speed 8 gives 120; speed 6 gives 90, raised to 100; speed 20 gives 300, cut to 200 when the
// spacing is 200.
TEST_F(GameFlowTest, TheFirstCheckpointFollowsTheBaseSpeed) {
    struct Case {
        float baseSpeed, spacing, first;
    };
    const Case cases[] = {{8, 300, 120}, {20, 200, 200},        {20, 300, 300},
                          {6, 300, 100}, {20.0f / 3, 300, 100}, {10, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseSpeed);
        // StartGame is refused while a run is on, so the previous case's run must be stopped
        // first. Speed and spacing are set before the start, which places the checkpoint from
        // them.
        ToMenu();
        GameSpeed::Globals::baseSpeed = c.baseSpeed;
        Run::checkPointSpacing = c.spacing;
        flow->StartGame();
        EXPECT_NEAR(c.first, flow->startCheckpointPosition, 1e-3f);
        // Comparing the whole list also shows that there is just one checkpoint, with none left
        // from the previous case.
        EXPECT_EQ((std::vector<float>{c.first}), Zs(Named(*obstacles, "CheckPoint")));
        EXPECT_FLOAT_EQ(c.baseSpeed, GameSpeed::Globals::speed);
    }
}

TEST_F(GameFlowTest, TheCountdownKeepsTheRunFrozenUntilGoOnRealTime) {
    Enter(State::Paused);
    driver.RunFor(1.0f); // paused a while: the game clock stands
    const double clock = rt.GameTime();
    EXPECT_DOUBLE_EQ(clock, rt.GameTime());
    const float tileZ = tiles->Child(1)->Position().z;
    flow->ResumeGame();
    EXPECT_EQ(std::vector<std::string>{"ResumeGame"}, FiredTriggers());
    // Cleared so that the check at 1.9 s sees only triggers fired during the countdown.
    menu->ResetTrigger("ResumeGame");
    struct Sample {
        std::string text;
        State state;
    };
    std::vector<Sample> samples;
    for (int i = 0; i <= 25; ++i) { // every 0.1 s for 2.5 s
        // The sample is taken before the step, so sample i shows the state after i frames: number
        // 15 is 1.5 s after the resume.
        samples.push_back({resumeText->Text(), Current()});
        if (i == 14) { // 1.4 s: one frame before "GO"
            EXPECT_EQ(0.0f, rt.TimeScale());
            EXPECT_EQ(tileZ, tiles->Child(1)->Position().z) << "the world has not moved";
            EXPECT_DOUBLE_EQ(clock, rt.GameTime());
        }
        if (i == 19) {
            EXPECT_TRUE(FiredTriggers().empty()) << "\"InGame\" waits 0.5 s after \"GO\"";
        }
        driver.Step();
    }
    // Each text lasts 0.5 s: "3" is still there at 0.4 s, "2" comes at 0.5 s, "1" at 1.0 s and
    // "GO" at 1.5 s, when the run goes on.
    auto at = [&](int tenth) { return samples[static_cast<std::size_t>(tenth)]; };
    EXPECT_EQ("3", at(0).text);
    EXPECT_EQ("3", at(4).text);
    EXPECT_EQ("2", at(5).text);
    EXPECT_EQ("1", at(10).text);
    EXPECT_EQ(State::Resuming, at(14).state);
    EXPECT_EQ("GO", at(15).text);
    EXPECT_EQ(State::Playing, at(15).state);
    EXPECT_EQ(1.0f, rt.TimeScale());
    EXPECT_EQ(std::vector<std::string>{"InGame"}, FiredTriggers());
    EXPECT_NE(tileZ, tiles->Child(1)->Position().z);
}

// "InGame" is due 0.5 s after "GO". The pause falls into that gap, and the further 1.0 s runs well
// past the due time, so a trigger that had not been called off would show up.
TEST_F(GameFlowTest, APauseRightAfterGoKeepsThePauseMenu) {
    Enter(State::Paused);
    flow->ResumeGame();
    driver.RunFor(1.55f); // "GO" has shown
    ASSERT_EQ(State::Playing, Current());
    flow->PauseGame();
    ResetTriggers();
    driver.RunFor(1.0f);
    EXPECT_EQ(State::Paused, Current());
    EXPECT_TRUE(FiredTriggers().empty()) << "no \"InGame\" over the pause menu";
}

TEST_F(GameFlowTest, APaidResumeProtectsTheShipForAboutThreePointTwoSeconds) {
    Enter(State::Playing);
    ShipGlobals::tmpScore = 77;
    ShipGlobals::tmpPremium = 4;
    // Emptied before the death, so that the full health checked below must come from the paid
    // resume.
    ShipGlobals::health = 0;
    flow->Dead();
    Variables::Globals::premiumCurrency = 1;
    flow->PayResume();
    EXPECT_FLOAT_EQ(ShipGlobals::maxHealth, ShipGlobals::health);
    EXPECT_FLOAT_EQ(ShipGlobals::maxShield, ShipGlobals::shields);
    EXPECT_EQ(77, ShipGlobals::tmpScore) << "the purse survives a paid resume";
    EXPECT_EQ(4, ShipGlobals::tmpPremium);
    EXPECT_TRUE(ship->shipInvincible);
    EXPECT_EQ(invincibleMaterial, HullSlot1());
    GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 0; // no row comes near

    std::vector<bool> invincible;
    int flashes = 0;
    // Starts as true because the first flash is already on when the loop begins. Only changes from
    // off to on are counted, so eight flashes give a count of 7.
    bool shown = true;
    for (int i = 0; i < 40; ++i) { // 4 s
        driver.Step();
        // Stored after the step, so entry i belongs to (i + 1) * 0.1 s: entry 30 is 3.1 s and
        // entry 32 is 3.3 s.
        invincible.push_back(ship->shipInvincible);
        const bool now = HullSlot1() == invincibleMaterial;
        flashes += now && !shown;
        shown = now;
    }
    // Frozen until 1.5 s, protected until 3.2 s: about 1.7 s of play.
    EXPECT_TRUE(invincible[30]) << "3.1 s";
    EXPECT_FALSE(invincible[32]) << "3.3 s";
    EXPECT_EQ(7, flashes) << "eight flashes, the first at the resume";
    EXPECT_EQ(defaultMaterial, HullSlot1());

    // While protected (2 s after the resume, the run playing) a hit does nothing.
    Enter(State::Dead);
    Variables::Globals::premiumCurrency = 1;
    flow->PayResume();
    // 2.0 s lies between "GO" at 1.5 s and the end of the protection at 3.2 s, so the run is live
    // and only the invincibility can stop the hit.
    driver.RunFor(2.0f);
    ASSERT_EQ(State::Playing, Current());
    Touch(Place(flow->ObstaclesBase[0], {0, 0.2f, 30}));
    EXPECT_FLOAT_EQ(ShipGlobals::maxShield, ShipGlobals::shields);
}

// Fills the counters with values no reset would leave, so each zero afterwards proves that the
// start or the stop wrote it.
TEST_F(GameFlowTest, StartingResetsTheRunAndStoppingClearsItAndSaves) {
    Variables::Globals::premiumCurrency = 3;
    ScoreGlobals::comboStart = 15;
    GameSpeed::Globals::baseSpeed = 9;
    UIDriverGlobals::healthLerp = UIDriverGlobals::shieldLerp = 7;
    UIDriverGlobals::scoreUnsaveLerp = UIDriverGlobals::premiumLerp = 7;
    ShipGlobals::slowdownCount = 3;
    ShipGlobals::runScore = ShipGlobals::tmpScore = 5;
    ShipGlobals::runPremium = ShipGlobals::tmpPremium = 5;
    // Moves the game clock away from zero, so the later check of startTime can't pass on a value
    // that was never set.
    driver.RunFor(2.0f);
    flow->StartGame();
    EXPECT_TRUE(ShipGlobals::movement);
    EXPECT_EQ(0, ShipGlobals::shipMoveTarget);
    EXPECT_EQ(0, ShipGlobals::slowdownCount);
    EXPECT_FLOAT_EQ(10, ShipGlobals::health);
    EXPECT_FLOAT_EQ(50, ShipGlobals::shields);
    EXPECT_EQ(0, ShipGlobals::tmpScore + ShipGlobals::runScore + ShipGlobals::tmpPremium +
                     ShipGlobals::runPremium);
    EXPECT_FLOAT_EQ(15, ScoreGlobals::combo);
    EXPECT_FLOAT_EQ(9, GameSpeed::Globals::speed);
    EXPECT_EQ(0, UIDriverGlobals::healthLerp + UIDriverGlobals::shieldLerp +
                     UIDriverGlobals::scoreUnsaveLerp);
    EXPECT_EQ(7, UIDriverGlobals::premiumLerp) << "the other counters go on from where they are";
    EXPECT_FLOAT_EQ(static_cast<float>(rt.GameTime()), Run::startTime);
    EXPECT_TRUE(slotMachine->GetBool("FlyDown"));
    // This also proves that no file exists yet, so the one found after the death was written by
    // the death.
    EXPECT_FALSE(SaveFileWritten()) << "starting does not save";

    driver.RunFor(1.0f);
    // Made dirty again after the start, to tell what the death keeps from what the stop clears.
    ShipGlobals::tmpScore = ShipGlobals::tmpPremium = ShipGlobals::runScore = 9;
    ShipGlobals::slowdownCount = 2;
    GameSpeed::Globals::speed = 12;
    flow->Dead();
    EXPECT_TRUE(SaveFileWritten()) << "death saves";
    EXPECT_EQ(1, cloudSyncs) << "and tries the cloud";
    EXPECT_EQ(9, ShipGlobals::tmpScore) << "the purse waits in the dead menu";
    flow->StopGame();
    EXPECT_EQ(2, cloudSyncs) << "stopping saves again, with the cloud";
    EXPECT_FALSE(ShipGlobals::movement);
    EXPECT_EQ(0, ShipGlobals::health + ShipGlobals::shields);
    EXPECT_EQ(0, ShipGlobals::slowdownCount);
    EXPECT_EQ(0, ShipGlobals::tmpScore + ShipGlobals::runScore + ShipGlobals::tmpPremium);
    EXPECT_EQ(0, ScoreGlobals::combo);
    EXPECT_FLOAT_EQ(9, GameSpeed::Globals::speed);
    EXPECT_FALSE(slotMachine->GetBool("FlyDown"));
    // The 9 in tmpPremium is dropped by the stop: the balance stays at 3 and does not become 12.
    EXPECT_EQ(3, Variables::Globals::premiumCurrency) << "the dead run's purse is not banked";
    EXPECT_TRUE(obstacles->Children().empty());
}

// The steps build on each other: each starts from the state and cutoff the one before left. The
// mixer begins at 22000, so even the first pause has a way to go.
TEST_F(GameFlowTest, PausingMufflesTheMusicAndResumingOrStoppingClearsIt) {
    auto mixer = std::make_shared<AudioMixer>(
        "Mixer", std::vector<std::pair<std::string, float>>{{"MusicCutoff", 22000}});
    auto& audio = rt.CreateObject("Audio").AddComponent<AudioDriver>();
    audio.activeLowPass = std::make_shared<MixerSnapshot>(
        "LowPass", mixer, std::vector<std::pair<std::string, float>>{{"MusicCutoff", 800}});
    audio.defaultLowPass = std::make_shared<MixerSnapshot>(
        "Default", mixer, std::vector<std::pair<std::string, float>>{{"MusicCutoff", 22000}});
    flow->audioDriver = audio;
    auto cutoff = [&] { return *mixer->GetFloat("MusicCutoff"); };
    struct Step {
        const char* name;
        std::function<void()> call;
        float target, seconds;
    };
    const Step steps[] = {
        {"pause", [&] { flow->PauseGame(); }, 800, 0.2f},
        {"resume", [&] { flow->ResumeGame(); }, 22000, 0.5f},
        {"pause again",
         [&] {
             // The resume step has already used 0.6 s of the countdown. Another 1.5 s makes 2.1 s,
             // past "GO", so the run is playing and the pause is accepted.
             driver.RunFor(1.5f);
             flow->PauseGame();
         },
         800, 0.2f},
        {"stop", [&] { flow->StopGame(); }, 22000, 0.5f},
    };
    flow->StartGame();
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        st.call();
        const float from = cutoff();
        driver.Step(); // 0.1 s of real time, whatever the time scale
        EXPECT_NE(from, cutoff());
        // One frame of 0.1 s is shorter than both fades, 0.2 s and 0.5 s, so the cutoff must have
        // left its old value without reaching the new one. Running the full fade time after it is
        // then more than enough to arrive.
        EXPECT_NE(st.target, cutoff()) << "still on its way";
        driver.RunFor(st.seconds);
        EXPECT_FLOAT_EQ(st.target, cutoff());
    }
}

// The check before the call shows that the request comes from QuitGame and was not already there.
TEST_F(GameFlowTest, QuitAsksTheApplicationToClose) {
    EXPECT_FALSE(Application::QuitRequested());
    flow->QuitGame();
    EXPECT_TRUE(Application::QuitRequested());
}

} // namespace
} // namespace dl::testing
