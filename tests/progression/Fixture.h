#pragma once
// A clean process state for progression tests: every Globals group at its start values, the
// data folder in a fresh temporary folder, the wall clock held at a known instant, and every
// log line captured.
#include <gtest/gtest.h>

#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "progression/PlayerData.h"
#include "progression/PlayerDataCodec.h"
#include "progression/SaveSystem.h"
#include "progression/Upgrades.h"
#include "progression/Variables.h"
#include "support/PeerRecord.h"
#include "support/TempDir.h"

namespace dl::test {

// 2024-05-06 07:08:09 UTC.
inline constexpr std::int64_t kNow = clock::kUnixEpochTicks + 1714979289LL * clock::kTicksPerSecond;

inline void ResetProcessState() {
    testing::ResetAll();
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
    // Both wait for the saves under way first, so neither races the writer thread.
    void WriteSave(const PlayerData& d) const {
        (void)SaveSystem::Flush();
        WriteBytes(SaveFile(), EncodePlayerData(d));
    }
    [[nodiscard]] std::vector<std::uint8_t> SavedBytes() const {
        (void)SaveSystem::Flush();
        return ReadBytes(SaveFile());
    }
    [[nodiscard]] std::vector<std::string> SavedEntries() const {
        (void)SaveSystem::Flush();
        return dir.Entries();
    }
    // The record in the save file; fails the test when it does not decode.
    [[nodiscard]] PlayerData ReadSave() const {
        PlayerData d;
        std::string error;
        EXPECT_EQ(DecodePlayerData(SavedBytes(), d, &error), DecodeStatus::Ok) << error;
        return d;
    }

    TempDir dir;
    LogCapture log;
    std::int64_t now = kNow;
    int cloudSyncs = 0;
};

// A record of the current version with a value in every member, none of them the default.
inline PlayerData SampleRecord() {
    PlayerData d = PeerRecord();
    d.lastLocalSaveTimeBinary = Timestamp{kNow - 1000, Timestamp::Kind::Utc}.ToBinary();
    d.lastSharedTimeBinary = Timestamp{kNow - 5000, Timestamp::Kind::Utc}.ToBinary();
    return d;
}

} // namespace dl::test
