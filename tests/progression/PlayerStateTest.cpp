// The player state, the save record's two constructors and ApplyLoadedData.
#include "Fixture.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

using G = Variables::Globals;
using test::ProgressionTest;

// Gives the state values that expose a mixed-up copy: the ten level fields run from 1 to 10
// without a repeat, the two currencies, the score and the performance differ, and music and sound
// are opposites.
void FillState() {
    G::playerDataVersion = 4;
    G::lastCloudSyncTime = {111, Timestamp::Kind::Utc};
    G::lastLocalSaveTime = {222, Timestamp::Kind::Utc};
    G::lastSharedTime = {333, Timestamp::Kind::Utc};
    G::saveID = "id";
    G::premiumCurrency = 10;
    G::commonCurrency = 20;
    G::highscore = 30;
    G::performance = 40;
    G::damageReduction = 1;
    G::sideThrusters = 2;
    G::baseSpeed = 3;
    G::boosterFrequency = 4;
    G::coinMult = 5;
    G::ObstSpacing = 6;
    G::checkpointSpacing = 7;
    G::checkpointHeal = 8;
    G::betterArmor = 9;
    G::shieldCap = 10;
    G::shipID = 2;
    G::shipList = {true, false, true};
    G::music = true;
    G::sound = false;
    G::graphics = 2;
    G::fps = 1;
}

TEST_F(ProgressionTest, TheLocalRecordCopiesTheStateButNeverACloudTime) {
    FillState();
    const PlayerData d(nullptr);
    PlayerData expected;
    expected.playerDataVersion = 4;
    // The state holds a cloud sync time of 111 ticks, so a zero here shows that the local record
    // leaves it out on purpose.
    expected.lastCloudSyncTimeBinary = 0;
    // The binary form keeps the ticks in the low bits and marks UTC with bit 62, so 222 ticks are
    // stored as 4611686018427387904 + 222 = 4611686018427388126.
    expected.lastLocalSaveTimeBinary = 222 | (std::int64_t{1} << 62);
    expected.saveID = "id";
    expected.premiumCurrency = 10;
    expected.commonCurrency = 20;
    expected.highscore = 30;
    expected.performance = 40;
    expected.damageReduction = 1;
    expected.sideThrusters = 2;
    expected.baseSpeed = 3;
    expected.boosterFrequency = 4;
    expected.coinMult = 5;
    // The state calls this level ObstSpacing and the record calls it spacing; this pair is easy to
    // miss when a field is added or renamed.
    expected.spacing = 6;
    expected.checkpointSpacing = 7;
    expected.checkpointHeal = 8;
    expected.betterArmor = 9;
    expected.shieldCap = 10;
    expected.shipID = 2;
    expected.shipList = std::vector<bool>{true, false, true};
    expected.music = true;
    expected.sound = false;
    expected.graphics = 2;
    expected.fps = 1;
    expected.lastSharedTimeBinary = 333 | (std::int64_t{1} << 62);
    EXPECT_EQ(d, expected);

    // No save id and no list in the state are stored as absent, not as empty values.
    G::saveID.clear();
    G::shipList.clear();
    const PlayerData bare(nullptr);
    EXPECT_FALSE(bare.saveID.has_value());
    EXPECT_FALSE(bare.shipList.has_value());
}

TEST_F(ProgressionTest, TheCloudRecordCarriesNoDeviceSettingsOrLocalTimes) {
    // The filled state is the control for the zeros at the end: it has graphics 2, fps 1 and two
    // non-zero local times, none of which may leak into a cloud record.
    FillState();
    const Timestamp synced{444, Timestamp::Kind::Utc};
    // The arguments are positional: after the id come both currencies, score and performance, then
    // the ten levels from 1 to 10, then the ship. The two-entry list differs from the state's
    // three entries, which proves that it comes from the argument.
    const PlayerData d(4, synced, "id", 10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2,
                       std::vector<bool>{true, true}, true, false);
    EXPECT_EQ(d.lastCloudSyncTimeBinary, synced.ToBinary());
    EXPECT_EQ(d.premiumCurrency, 10);
    EXPECT_EQ(d.commonCurrency, 20);
    EXPECT_EQ(d.spacing, 6);
    EXPECT_EQ(d.shipID, 2);
    EXPECT_EQ(d.shipList, (std::vector<bool>{true, true}));
    EXPECT_TRUE(d.music);
    EXPECT_FALSE(d.sound);
    EXPECT_EQ(d.lastLocalSaveTimeBinary, 0);
    EXPECT_EQ(d.graphics, 0);
    EXPECT_EQ(d.fps, 0);
    EXPECT_EQ(d.lastSharedTimeBinary, 0);
}

TEST_F(ProgressionTest, ApplyLoadedDataSetsTheRunFromTheLevelsAndDefersTheShip) {
    G::baseSpeed = 1;
    G::sideThrusters = 5;
    G::boosterFrequency = 1;
    G::checkpointSpacing = 1;
    G::checkpointHeal = 1;
    G::betterArmor = 1;
    G::shieldCap = 1;
    G::shipID = 2;
    // A stale speed that the call has to overwrite; otherwise the equality with baseSpeed below
    // would fail.
    GameSpeed::Globals::speed = 99;
    Variables::ApplyLoadedData();
    EXPECT_NEAR(GameSpeed::Globals::baseSpeed, 8.3566f, 5e-5f);
    EXPECT_EQ(GameSpeed::Globals::speed, GameSpeed::Globals::baseSpeed);
    // Each base speed level adds 5 to the starting combo, so level 1 gives 5.
    EXPECT_FLOAT_EQ(ScoreGlobals::comboStart, 5);
    EXPECT_NEAR(ShipGlobals::maxSpeed, 4.1618f, 5e-5f);
    EXPECT_FLOAT_EQ(GameFlow::Globals::luck, 0.11f);
    // The distance shrinks by 20 for each level, from 300 at level 0 to 280 at level 1.
    EXPECT_FLOAT_EQ(GameFlow::Globals::checkPointSpacing, 280);
    EXPECT_FLOAT_EQ(ShipGlobals::regen, 25);
    EXPECT_FLOAT_EQ(ShipGlobals::maxHealth, 20);
    EXPECT_FLOAT_EQ(ShipGlobals::maxShield, 60);
    for (auto u : {EUpgrades::BaseSpeed, EUpgrades::SideSpeed, EUpgrades::ShipShield})
        EXPECT_EQ(Upgrades::CurrentLevel(u), u == EUpgrades::SideSpeed ? 5 : 1);
    // The ship is chosen a frame later (by the component's routine), not now.
    EXPECT_TRUE(Variables::ShipSelectionPending());
}

TEST_F(ProgressionTest, TheReservedSpacingLevelIsCarriedButChangesNothing) {
    PlayerData d = test::SampleRecord();
    // With the other applied levels at 0, the run must show its plain defaults. A value that
    // differs below can then only come from the spacing level.
    d.baseSpeed = d.sideThrusters = d.boosterFrequency = d.checkpointSpacing = 0;
    d.checkpointHeal = d.betterArmor = d.shieldCap = 0;
    d.spacing = 7;
    WriteSave(d);
    // Loading fills only the player state from disk; ApplyLoadedData then carries the levels into
    // the run, so the two calls belong in this order.
    Variables::LoadData();
    Variables::ApplyLoadedData();
    EXPECT_EQ(G::ObstSpacing, 7);
    EXPECT_FLOAT_EQ(GameSpeed::Globals::baseSpeed, 8);
    EXPECT_FLOAT_EQ(GameFlow::Globals::obstacleSpacing, 3);
    EXPECT_FLOAT_EQ(GameFlow::Globals::checkPointSpacing, 300);
    EXPECT_FLOAT_EQ(GameFlow::Globals::luck, 0.05f);
    Variables::SaveData(false);
    EXPECT_EQ(ReadSave().spacing, 7);
}

TEST_F(ProgressionTest, TheComponentLoadsTheSaveWhenItIsCreated) {
    // The save has to exist before the component does, because adding the component is what reads
    // it.
    WriteSave(test::SampleRecord());
    Runtime rt;
    SceneObject& object = rt.CreateObject("PlayerState");
    Variables& v = object.AddComponent<Variables>();
    EXPECT_EQ(Variables::variables.Get(), &v);
    EXPECT_EQ(Variables::Globals::premiumCurrency, 12345);
    EXPECT_NEAR(GameSpeed::Globals::speed, 8.6488f, 5e-4f); // BaseSpeed level 3
    EXPECT_TRUE(Variables::ShipSelectionPending());
    // The reference v is invalid from here on, so the check below goes through the static handle
    // and not through v.
    rt.DestroyImmediate(object);
    EXPECT_EQ(Variables::variables.Get(), nullptr); // reads as absent, never dangles
}

} // namespace
} // namespace dl
