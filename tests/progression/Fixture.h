#pragma once
// A clean process state for progression tests: every Globals group at its start values, the
// data folder in a fresh temporary folder, the wall clock held at a known instant, and every
// log line captured.
#include <gtest/gtest.h>

#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerData.h"
#include "progression/PlayerDataCodec.h"
#include "progression/SaveSystem.h"
#include "progression/Upgrades.h"
#include "progression/Variables.h"
#include "ship/ShipGlobals.h"
#include "support/TempDir.h"

namespace dl::test {

// 2024-05-06 07:08:09 UTC.
inline constexpr std::int64_t kNow = clock::kUnixEpochTicks + 1714979289LL * clock::kTicksPerSecond;

inline void ResetProcessState() {
    testing::ResetGlobals();
}

class ProgressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        files::SetDataFolder(dir.Path());
        clock::SetNowSource([this] { return now; });
        Variables::Hooks::tryAutoCloudSync = [this] { ++cloudSyncs; };
    }
    void TearDown() override {
        files::SetWriteFaultHook({});
        files::SetDataFolder("");
        clock::SetNowSource({});
        ResetProcessState();
    }

    [[nodiscard]] std::string SaveFile() const { return dir.File("data.bin"); }
    void WriteSave(const PlayerData& d) const { WriteBytes(SaveFile(), EncodePlayerData(d)); }
    // The record in the save file; fails the test when it does not decode.
    [[nodiscard]] PlayerData ReadSave() const {
        PlayerData d;
        std::string error;
        EXPECT_EQ(DecodePlayerData(ReadBytes(SaveFile()), d, &error), DecodeStatus::Ok) << error;
        return d;
    }

    TempDir dir;
    LogCapture log;
    std::int64_t now = kNow;
    int cloudSyncs = 0;
};

// A record of the current version with a value in every member, none of them the default.
inline PlayerData SampleRecord() {
    PlayerData d;
    d.playerDataVersion = 4;
    d.lastCloudSyncTimeBinary = 0;
    d.lastLocalSaveTimeBinary = Timestamp{kNow - 1000, Timestamp::Kind::Utc}.ToBinary();
    d.saveID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    d.premiumCurrency = 12345;
    d.commonCurrency = 67890;
    d.highscore = 900;
    d.performance = 42;
    d.damageReduction = 1;
    d.sideThrusters = 2;
    d.baseSpeed = 3;
    d.boosterFrequency = 4;
    d.coinMult = 5;
    d.spacing = 6;
    d.checkpointSpacing = 7;
    d.checkpointHeal = 8;
    d.betterArmor = 9;
    d.shieldCap = 10;
    d.shipID = 1;
    d.shipList = std::vector<bool>{true, true, false, true};
    d.music = false;
    d.sound = true;
    d.graphics = 1;
    d.fps = 2;
    d.lastSharedTimeBinary = Timestamp{kNow - 5000, Timestamp::Kind::Utc}.ToBinary();
    return d;
}

} // namespace dl::test
