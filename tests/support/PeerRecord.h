#pragma once
// The save record the .NET peer (tests/interop/SavePeer.cs) builds for its "full" case: a value
// in every member. The interop test compares against it, the benchmarks time it, and the save
// tests start from it.
#include <vector>

#include "core/Timestamp.h"
#include "platform/Clock.h"
#include "progression/PlayerData.h"

namespace dl::test {

inline PlayerData PeerRecord() {
    PlayerData d;
    d.playerDataVersion = 4;
    // 2024-05-06 07:08:09 UTC.
    d.lastLocalSaveTimeBinary =
        Timestamp{clock::kUnixEpochTicks + 1714979289LL * clock::kTicksPerSecond,
                  Timestamp::Kind::Utc}
            .ToBinary();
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
    d.sound = true;
    d.graphics = 1;
    d.fps = 2;
    d.lastSharedTimeBinary = -5000;
    return d;
}

} // namespace dl::test
