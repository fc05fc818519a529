// The ship: its sideways motion, banking, flames and slow-downs, and the contact rules for
// obstacles, tokens and checkpoints with their sounds, bursts, blinks and invincibility.
#include <cmath>

#include "common/TrackFixture.h"

namespace dl::testing {
namespace {

using Run = GameFlow::Globals;

// Checks how the ship moves and how contacts change the run, by setting the shared globals,
// advancing frames and reading the globals back. The motion tests take a single first frame and
// stay in the menu, so a target they write is not replaced by input. The contact tests start a
// run, freeze the world, and bring objects to the ship with Place and Touch. Sounds is read just
// before an action to drop earlier entries, and again afterwards to get those of the action alone.
class ShipMotionTest : public ShipTest {
protected:
    void SetUp() override { driver.Step(); } // every Start has run
};

// The wanted speed is (5 * distance)^1.6 + 0.8, limited to 3 and pointing at the target, with no
// motion inside the dead band. At a distance of 0.1 this is 0.5^1.6 + 0.8, about 1.13.
TEST_F(ShipMotionTest, DesiredVelocityFollowsTheDistanceToTheTarget) {
    struct Case {
        float position, target, desired;
    };
    const Case cases[] = {
        {0, 1, 3},                                 // (5 * 1)^1.6 + 0.8 exceeds maxSpeed 3
        {0, 0.01f, 0},                             // inside the dead band of 0.015
        {0, 0.02f, std::pow(0.1f, 1.6f) + 0.8f},   // just outside: about 0.83
        {0.1f, 0, -(std::pow(0.5f, 1.6f) + 0.8f)}, // right of the target: toward -x
        {-0.5f, 0.5f, 3},                          //
        {0.5f, -0.5f, -3},                         //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target - c.position);
        ship->shipPositionX = c.position;
        // Starting from rest makes the new velocity exactly the share of the gap closed in one
        // frame, here a third of the desired value.
        ship->currentVelocityX = 0;
        ShipGlobals::shipMoveTarget = c.target; // the menu's input leaves it alone
        driver.Step();                          // 1/60 s: a third of the gap to the desired
        EXPECT_NEAR(c.desired / 3.0f, ship->currentVelocityX, 1e-5f);
        // The position moves with the velocity already updated in this frame. In the first case
        // the velocity becomes 1 and the ship moves 1/60.
        EXPECT_NEAR(c.position + ship->currentVelocityX / 60.0f, ship->shipPositionX, 1e-6f);
        EXPECT_EQ((Vec3{ship->shipPositionX, 0, 0}), ship->shipTransform->localPosition);
    }
    // A long frame (a hitch of 0.2 s) closes the gap, never more: no swinging past the target.
    ship->shipPositionX = 0;
    ship->currentVelocityX = 0;
    // A share that grew freely with frame time would be twelve thirds at 0.2 s, giving a velocity
    // of 12 instead of 3.
    ShipGlobals::shipMoveTarget = 1;
    driver.Step(0.2f);
    EXPECT_FLOAT_EQ(3, ship->currentVelocityX);
    // At four frames a second it hunts about the target, but never runs away.
    for (int i = 0; i < 120; ++i) {
        driver.Step(0.25f);
        if (i > 8) {
            EXPECT_NEAR(1, ship->shipPositionX, 0.5f) << i;
        }
    }
}

// Roll is half the yaw with the opposite sign, and yaw stops at 50 degrees either way. Doubling
// the forward speed from 8 to 16 halves the lean, from 28.125 to 14.0625, and a sideways speed of
// 0.75 gives none.
TEST_F(ShipMotionTest, BankingAndFlameLengthFollowVelocityAndSpeed) {
    rt.SetTimeScale(0); // dt 0: the velocity stays as set, the pose still follows it
    struct Case {
        float velocity, speed, yaw, roll;
    };
    const Case cases[] = {{0.75f, 8, 0, 0},
                          {-0.75f, 8, 0, 0},
                          {3, 8, 28.125f, -14.0625f},
                          {-3, 8, -28.125f, 14.0625f},
                          {3, 16, 14.0625f, -7.03125f},
                          {10, 8, 50, -25},
                          {-10, 8, -50, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocity);
        ship->currentVelocityX = c.velocity;
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = c.speed;
        driver.Step();
        const Vec3 angles = ship->shipTransform->localEulerAngles;
        EXPECT_FLOAT_EQ(0, angles.x);
        EXPECT_NEAR(c.yaw, angles.y, 1e-4f);
        EXPECT_NEAR(c.roll, angles.z, 1e-4f);
    }
    struct Flame {
        float aboveBase, length;
    };
    // The length is 1 + (speed - 8) / 3.6, kept between 1 and 2, so 1.8 above base gives 1.5 and
    // sizes from 0.015 to 0.03. The sizes have to be worked out from the base values each time:
    // multiplying the current ones would compound over the frames, and the last case could not
    // return to 1.
    for (const Flame& f :
         {Flame{0, 1}, Flame{1.8f, 1.5f}, Flame{3.6f, 2}, Flame{10, 2}, Flame{-2, 1}}) {
        SCOPED_TRACE(f.aboveBase);
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 8.0f + f.aboveBase;
        driver.Step();
        for (const ParticleSystem* flame :
             {look->particleSystemL.Get(), look->particleSystemR.Get()}) {
            EXPECT_NEAR(0.01f * f.length, flame->startSizeY.min, 1e-6f);
            EXPECT_NEAR(0.02f * f.length, flame->startSizeY.max, 1e-6f);
        }
    }
}

// Position and velocity live in the ship script, not in the model. AttachShip redirects
// shipTransform and the new model's back reference, and the next frame writes the kept position
// into the new model.
TEST_F(ShipMotionTest, ASwappedModelKeepsPositionAndVelocity) {
    ship->shipPositionX = 0.4f;
    ship->currentVelocityX = 1.0f;
    ShipGlobals::shipMoveTarget = 1.0f;
    SceneObject& other = rt.CreateObject("Other", shipSlot);
    other.AddComponent<ShipInterface>();
    ship->AttachShip(other);
    EXPECT_EQ(&other, ship->shipTransform.Get());
    driver.Step();
    EXPECT_GT(ship->shipPositionX, 0.4f);
    EXPECT_FLOAT_EQ(ship->shipPositionX, other.localPosition.x);
    EXPECT_EQ(ship, other.GetComponent<ShipInterface>()->shipScript.Get());
}

// A charge takes 2 off the speed but not below the base of 8, so 9 becomes 8 and still costs a
// full charge. A refused slow-down changes neither value and makes no sound.
TEST_F(ShipMotionTest, SlowDownSpendsAChargeOnlyWhilePlaying) {
    struct Case {
        const char* name;
        bool running, paused, resuming;
        int charges;
        float speed;
        int chargesAfter;
        float speedAfter;
        bool sound;
    };
    const Case cases[] = {
        {"playing", true, false, false, 2, 12, 1, 10, true},
        {"never below base", true, false, false, 1, 9, 0, 8, true},
        {"no charge", true, false, false, 0, 12, 0, 12, false},
        {"menu", false, false, false, 1, 12, 1, 12, false},
        {"paused", true, true, false, 1, 12, 1, 12, false},
        {"resuming", true, true, true, 1, 12, 1, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are written directly, so each run state is tested without the side effects of
        // GameFlow's own transitions.
        Run::gameIsRunning = c.running;
        Run::gameIsPaused = c.paused;
        Run::gameIsResuming = c.resuming;
        ShipGlobals::slowdownCount = c.charges;
        GameSpeed::Globals::speed = c.speed;
        Sounds();
        ship->SlowDown();
        EXPECT_EQ(c.chargesAfter, ShipGlobals::slowdownCount);
        EXPECT_FLOAT_EQ(c.speedAfter, GameSpeed::Globals::speed);
        EXPECT_EQ(c.sound ? std::vector<std::string>{"Slow"} : std::vector<std::string>{},
                  Sounds());
    }
}

class ContactTest : public ShipTest {
protected:
    void SetUp() override {
        driver.SetDt(0.1f);
        driver.Step();
        flow->StartGame();
        // The world stands still, so the run's own rows never reach the ship; a test that
        // wants contacts from motion sets a speed.
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 0;
        // Drops whatever was played while the run was starting, so a test's first reading holds
        // only its own sounds.
        Sounds();
    }
    // Placed at z = 30, the row stays clear of the ship while the speed is zero, so contact comes
    // only from Touch.
    SceneObject& Obstacle() { return Place(flow->ObstaclesBase[0], {0, 0.2f, 30}); }
    // Searches the root objects only, so a burst parented to the scrolling world would not be
    // found.
    std::vector<SceneObject*> Bursts() const {
        std::vector<SceneObject*> out;
        for (SceneObject* root : rt.Roots())
            if (root->Name() == "Burst")
                out.push_back(root);
        return out;
    }
};

// A hit does 50 damage, taken from the shields first, with the rest going to the hull: 20 shields
// and 100 hull leave 0 and 70. A hull hit that is survived also costs 1 speed, not below 8.
// "Critical" sounds when shields and hull together hold 50 or less, so that one more hit would end
// the run: 10 + 40 sounds it, 10 + 50 does not.
TEST_F(ContactTest, HitsDrainShieldsThenHullWithTheirSounds) {
    struct Case {
        const char* name;
        float maxShield, maxHealth, shields, health, speed;
        float shieldsAfter, healthAfter, speedAfter;
        std::vector<std::string> sounds;
        bool dead;
    };
    const Case cases[] = {
        {"first hit", 50, 10, 50, 10, 8.5f, 0, 10, 8.5f, {"Crash", "Critical"}, false},
        {"second hit", 50, 10, 0, 10, 8.5f, 0, 0, 8.5f, {"Crash", "Dead"}, true},
        {"big ship", 60, 50, 60, 50, 9, 10, 50, 9, {"Crash"}, false},
        {"one more hit ends it", 60, 40, 60, 40, 9, 10, 40, 9, {"Crash", "Critical"}, false},
        {"into the hull", 50, 100, 20, 100, 10, 0, 70, 9, {"Crash"}, false},
        {"speed floor", 50, 100, 20, 100, 8.5f, 0, 70, 8, {"Crash"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the case's values and the Touch, because a case that died leaves the
        // game in the Dead state with time stopped.
        flow->StartGame(); // a restart from the dead menu when the last case died
        ShipGlobals::maxShield = c.maxShield;
        ShipGlobals::maxHealth = c.maxHealth;
        ShipGlobals::shields = c.shields;
        ShipGlobals::health = c.health;
        GameSpeed::Globals::speed = c.speed;
        Sounds();
        SceneObject& row = Obstacle();
        Touch(row);
        EXPECT_FLOAT_EQ(c.shieldsAfter, ShipGlobals::shields);
        EXPECT_FLOAT_EQ(c.healthAfter, ShipGlobals::health);
        EXPECT_FLOAT_EQ(c.speedAfter, GameSpeed::Globals::speed);
        EXPECT_EQ(c.sounds, Sounds());
        EXPECT_EQ(c.dead, GameFlow::CurrentRunState() == RunState::Dead);
        EXPECT_EQ(c.dead ? 0.0f : 1.0f, rt.TimeScale());
        EXPECT_FALSE(row.GetComponent<GameTags>()->ContainScore) << "a hit row earns nothing";
        EXPECT_FALSE(row.GetComponent<BoxTrigger>()->Enabled()) << "a volume counts once";
    }
}

// The combo is multiplied by 0.9 and floored: 25 gives 22.5 and then 22, and 1 gives 0. The cases
// 10 and 100 land on whole numbers, where a small float error before the floor would lose one more
// point.
TEST_F(ContactTest, AHitCutsTheComboToNineTenthsRoundedDown) {
    struct Case {
        float combo, after;
    };
    for (const Case& c : {Case{25, 22}, Case{1, 0}, Case{0, 0}, Case{10, 9}, Case{100, 90}}) {
        SCOPED_TRACE(c.combo);
        ShipGlobals::shields = 1000; // survive every case
        Score::Globals::combo = c.combo;
        Touch(Obstacle());
        EXPECT_FLOAT_EQ(c.after, Score::Globals::combo);
    }
}

// Speed tokens add 1.5 speed and up to 50 shields, limited by the maximum. Coins give one premium
// and 10 * sqrt(combo) score without the fraction: a combo of 2 gives 14.14, so 14, and a combo of
// 0 gives nothing.
TEST_F(ContactTest, TokensGiveSpeedShieldsCoinsAndCharges) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name a template of GameFlow, which flow->*c.token
        // then looks up on the live object.
        TemplateRef GameFlow::*token;
        float combo, shields, maxShield;
        float shieldsAfter, speedGain;
        std::int64_t score, premium;
        int charges;
        const char* sound;
    };
    const Case cases[] = {
        {"speed at full shields", &GameFlow::SpeedToken, 0, 50, 50, 50, 1.5f, 0, 0, 0, "Speed"},
        {"speed tops up", &GameFlow::SpeedToken, 0, 20, 50, 50, 1.5f, 0, 0, 0, "Speed"},
        {"speed adds 50", &GameFlow::SpeedToken, 0, 20, 200, 70, 1.5f, 0, 0, 0, "Speed"},
        {"coin at combo 0", &GameFlow::CointToken, 0, 50, 50, 50, 0, 0, 1, 0, "Coin"},
        {"coin at combo 100", &GameFlow::CointToken, 100, 50, 50, 50, 0, 100, 1, 0, "Coin"},
        {"coin at combo 2", &GameFlow::CointToken, 2, 50, 50, 50, 0, 14, 1, 0, "Coin"},
        {"slow-down", &GameFlow::SlowToken, 0, 50, 50, 50, 0, 0, 0, 1, "PickupSlow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShipGlobals::tmpScore = ShipGlobals::tmpPremium = 0;
        ShipGlobals::slowdownCount = 0;
        Score::Globals::combo = c.combo;
        ShipGlobals::maxShield = c.maxShield;
        ShipGlobals::shields = c.shields;
        // Speed carries over from case to case, so the gain is measured from the value just before
        // the contact.
        const float speed = GameSpeed::Globals::speed;
        Sounds();
        SceneObject& token = Place(flow->*c.token, {1, 0.4f, 30});
        Touch(token);
        EXPECT_FLOAT_EQ(c.shieldsAfter, ShipGlobals::shields);
        EXPECT_FLOAT_EQ(speed + c.speedGain, GameSpeed::Globals::speed);
        EXPECT_EQ(c.score, ShipGlobals::tmpScore);
        EXPECT_EQ(c.premium, ShipGlobals::tmpPremium);
        EXPECT_EQ(c.charges, ShipGlobals::slowdownCount);
        EXPECT_EQ(std::vector<std::string>{c.sound}, Sounds());
        // The contact only marks the token. The object stays valid until the next frame, which is
        // why its materials can still be read below.
        EXPECT_TRUE(token.GetComponent<GameTags>()->DestroyObstacle);
        ASSERT_FALSE(Bursts().empty());
        // Bursts from earlier cases are still alive, since only 0.1 s passes per case; the last
        // one in the list is taken as this token's.
        SceneObject* burst = Bursts().back();
        EXPECT_EQ(nullptr, burst->Parent()) << "the burst stays put while the world scrolls";
        EXPECT_EQ(ship->shipTransform->Position(), burst->Position());
        EXPECT_EQ(token.Child(0)->GetComponent<MeshRenderer>()->materials.back(),
                  burst->GetComponent<ParticleSystem>()->material);
        // A Ref turns false when its object is destroyed, whereas the plain reference must not be
        // used after the Step.
        Ref<SceneObject> gone(token);
        driver.Step();
        EXPECT_FALSE(gone) << "picked up: removed on the next pass";
    }
}

// The burst lives for about 1 s of running time. It gets 0.5 s before the pause and none during
// it.
TEST_F(ContactTest, ABurstStaysUntilItsLastParticleHasFaded) {
    Touch(Place(flow->CointToken, {1, 0.4f, 30}));
    ASSERT_EQ(1u, Bursts().size());
    Ref<SceneObject> burst(Bursts()[0]);
    driver.RunFor(0.5f);
    flow->PauseGame();
    driver.RunFor(2.0f); // frozen with the run
    EXPECT_TRUE(burst);
    flow->ResumeGame();
    // The first 1.5 s are the resume countdown, during which the game is still frozen. The burst
    // therefore reaches 0.5 + 0.4 = 0.9 s and is still there; another 0.2 s takes it past its end.
    driver.RunFor(1.5f + 0.4f);
    EXPECT_TRUE(burst);
    driver.RunFor(0.2f);
    EXPECT_FALSE(burst);
}

// A checkpoint moves the unbanked values into the wallet and the run totals and clears them, so a
// second contact cannot bank them again. Highscore and performance are updated in the same
// contact, and shields rise by the regeneration amount, from 10 to 30.
TEST_F(ContactTest, CheckpointsBankThePurseAndRestoreShields) {
    Variables::Globals::commonCurrency = 1000;
    Variables::Globals::premiumCurrency = 5;
    Variables::Globals::highscore = 50;
    driver.RunFor(10.0f); // 10 s of play since the start
    // Set after the 10 s of play, because rows that pass in that time would change the unbanked
    // score.
    ShipGlobals::tmpScore = 125;
    ShipGlobals::tmpPremium = 3;
    ShipGlobals::shields = 10;
    const std::size_t bursts = Bursts().size();
    SceneObject& checkpoint = Place(flow->CheckPoint, {0, 0.2f, 30});
    Touch(checkpoint);
    EXPECT_EQ(1125, Variables::Globals::commonCurrency);
    EXPECT_EQ(8, Variables::Globals::premiumCurrency);
    EXPECT_EQ(125, ShipGlobals::runScore);
    EXPECT_EQ(3, ShipGlobals::runPremium);
    EXPECT_EQ(0, ShipGlobals::tmpScore);
    EXPECT_EQ(0, ShipGlobals::tmpPremium);
    EXPECT_EQ(125, Variables::Globals::highscore);
    // The fraction is dropped: 125 / 10 is 12.5 and is stored as 12.
    EXPECT_EQ(12, Variables::Globals::performance) << "125 banked over 10 s of play";
    EXPECT_FLOAT_EQ(30, ShipGlobals::shields) << "regen 20";
    EXPECT_EQ(std::vector<std::string>{"CheckPoint"}, Sounds());
    EXPECT_EQ(bursts, Bursts().size()) << "no burst for a checkpoint";
    EXPECT_EQ("Currencies.Currencies CKP", menu->CurrentStateName(1));
    EXPECT_FALSE(checkpoint.GetComponent<GameTags>()->DestroyObstacle) << "it stays on track";

    // Nothing unbanked, full shields: no currency moves, the records are looked at again.
    // Time spent paused does not count as play.
    flow->PauseGame();
    driver.RunFor(30.0f);
    flow->ResumeGame();
    driver.RunFor(2.0f);
    ShipGlobals::shields = ShipGlobals::maxShield;
    ShipGlobals::tmpScore = ShipGlobals::tmpPremium = 0; // what the passing rows earned
    // Clearing the record shows that performance is worked out again even when nothing is banked.
    Variables::Globals::performance = 0;
    Touch(Place(flow->CheckPoint, {0, 0.2f, 30}));
    EXPECT_EQ(1125, Variables::Globals::commonCurrency);
    EXPECT_EQ(8, Variables::Globals::premiumCurrency);
    EXPECT_FLOAT_EQ(50, ShipGlobals::shields);
    EXPECT_EQ(std::vector<std::string>{"CheckPointFull"}, Sounds());
    // Of the 2 s after resuming, 1.5 s go to the countdown, which leaves 10 + 0.5 s of play. The
    // expected record uses this measured time, as a small shift matters: 125 / 10.5 is cut to 11,
    // but 125 / 10.4 to 12.
    const float played = static_cast<float>(rt.GameTime()) - Run::startTime;
    EXPECT_NEAR(10.5f, played, 0.15f) << "the pause and the frozen countdown do not count";
    EXPECT_EQ(static_cast<std::int64_t>(125.0f / played), Variables::Globals::performance);
}

// Invincibility skips the whole hit: no damage, combo cut, sound or burst. The row keeps its
// ContainScore flag, so it can still pay out when it passes.
TEST_F(ContactTest, InvincibilityLetsObstaclesPassAndTokensStillCount) {
    ship->shipInvincible = true;
    Score::Globals::combo = 10;
    SceneObject& row = Obstacle();
    Touch(row);
    EXPECT_FLOAT_EQ(50, ShipGlobals::shields);
    EXPECT_FLOAT_EQ(10, Score::Globals::combo);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(Bursts().empty());
    EXPECT_TRUE(row.GetComponent<GameTags>()->ContainScore) << "still scored when it passes";
    // At z = 1 the row is beyond the scoring line at 2.5. The payout is the square root of the
    // combo without its fraction, which is 3 for a combo of 10.
    row.SetPosition({0, 0.2f, 1});
    driver.Step();
    EXPECT_EQ(3, ShipGlobals::tmpScore);

    // A token flagged as an obstacle too: the hit wins unless the ship is invincible.
    for (bool invincible : {false, true}) {
        SCOPED_TRACE(invincible);
        ship->shipInvincible = invincible;
        ShipGlobals::shields = 50;
        const float speed = GameSpeed::Globals::speed;
        SceneObject& both = Place(flow->SpeedToken, {1, 0.4f, 30});
        both.GetComponent<GameTags>()->Obstacle = true;
        Touch(both);
        // As a hit, the object takes all 50 shields and does nothing as a token: no speed gain and
        // no removal mark. As a token, it leaves the shields at their maximum of 50 and adds 1.5
        // speed.
        EXPECT_FLOAT_EQ(invincible ? 50 : 0, ShipGlobals::shields);
        EXPECT_FLOAT_EQ(invincible ? speed + 1.5f : speed, GameSpeed::Globals::speed);
        EXPECT_EQ(invincible, both.GetComponent<GameTags>()->DestroyObstacle);
    }
}

// Here the contact comes from motion instead of Touch. At speed 8 and 0.1 s per frame the row
// moves about 0.8 a frame, so from z = 6 it crosses 2.5 on the fifth frame, before it touches the
// ship.
TEST_F(ContactTest, ARowMovingIntoTheShipHitsItOnceThroughItsVolume) {
    GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 8;
    Score::Globals::combo = 10;
    SceneObject& row = Place(flow->ObstaclesBase[0], {0, 0.2f, 6});
    Ref<SceneObject> ref(row);
    for (int i = 0; i < 30 && ref; ++i)
        driver.Step();
    EXPECT_FALSE(ref) << "passed and removed";
    EXPECT_FLOAT_EQ(0, ShipGlobals::shields);
    EXPECT_FLOAT_EQ(10, ShipGlobals::health);
    const auto sounds = Sounds();
    // Counts only the crashes, since other sounds may fall within the same frames. A second crash
    // would mean that the volume was counted again while it overlapped the ship.
    EXPECT_EQ(1, std::count(sounds.begin(), sounds.end(), "Crash"));
    // It crossed 2.5 (and scored) before it reached the ship's volume.
    EXPECT_EQ(3, ShipGlobals::tmpScore);
    // The order shows in the numbers: the pass raises 10 to 11, and the hit then makes 9.9,
    // floored to 9.
    EXPECT_FLOAT_EQ(9, Score::Globals::combo) << "11 after the pass, cut by the hit";

    // The same row one lane over passes by.
    ShipGlobals::shields = 50;
    ShipGlobals::tmpScore = 0;
    // At x = 1 the row goes by without contact, so the shields stay at 50 and only the pass is
    // scored.
    SceneObject& beside = Place(flow->ObstaclesBase[0], {1, 0.2f, 6});
    Ref<SceneObject> besideRef(beside);
    for (int i = 0; i < 30 && besideRef; ++i)
        driver.Step();
    EXPECT_FLOAT_EQ(50, ShipGlobals::shields);
    EXPECT_EQ(3, ShipGlobals::tmpScore) << "passed: sqrt(9)";
}

// A blink shows the row's material for 0.2 s and the default for 0.2 s, three times over. The
// first sample is taken before any frame runs, so the hit itself has to switch the material at
// once.
TEST_F(ContactTest, BlinksAlternateTheHullMaterialOnRealTime) {
    SceneObject& row = Obstacle();
    const MaterialRef rowMaterial = row.Child(0)->GetComponent<MeshRenderer>()->materials.back();
    // Enough shields for both hits in this test, so that death does not end the run and cut the
    // blinking short.
    ShipGlobals::shields = 1000;
    Touch(row); // blink three times; the game clock runs, but the blink uses real time
    // Stopped after the hit, so game time stands still while the samples are taken; a blink timed
    // by it would stay on the first material.
    rt.SetTimeScale(0);
    std::vector<bool> blinking;
    for (int i = 0; i < 7; ++i) {
        blinking.push_back(HullSlot1() == rowMaterial);
        EXPECT_TRUE(HullSlot1() == rowMaterial || HullSlot1() == defaultMaterial);
        // Both visual models have to change along with the hull, or the blink would be missing on
        // one of them.
        EXPECT_EQ(HullSlot1(), look->visual1MeshRenderer->materials.at(1));
        EXPECT_EQ(HullSlot1(), look->visual2MeshRenderer->materials.at(1));
        driver.Run(2); // 0.2 s
    }
    EXPECT_EQ((std::vector<bool>{true, false, true, false, true, false, false}), blinking);
    EXPECT_EQ("Hull", look->shipMeshRenderer->materials.at(0)->Name()) << "slot 0 untouched";

    // A blink checks the run before each repetition; one that began still restores.
    rt.SetTimeScale(1);
    Touch(Obstacle());
    driver.Run(1);
    // The run stops 0.1 s into the first phase, while the row's material is showing. The 1 s that
    // follows leaves time to restore the default, and no repetition may begin after it.
    Run::gameIsRunning = false;
    driver.Run(10);
    EXPECT_EQ(defaultMaterial, HullSlot1());
}

} // namespace
} // namespace dl::testing
