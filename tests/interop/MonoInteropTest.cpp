// Our save files against .NET's own BinaryFormatter (run under Mono): files it writes decode
// to the same record and are the very bytes we write, and files we write it reads back.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "progression/PlayerDataCodec.h"
#include "support/MonoPeer.h"
#include "support/PeerRecord.h"
#include "support/TempDir.h"

namespace dl {
namespace {

using test::MonoPeer;

// The record SavePeer.cs builds for each case.
PlayerData PeerSample(const std::string& which) {
    // Starts from the shared record and changes one field per case; "full" matches no branch and
    // keeps it as is. The names must agree with those listed at the end of the file, which are
    // also handed to the peer's "write" command.
    PlayerData d = test::PeerRecord();
    if (which == "nullid")
        d.saveID.reset();
    if (which == "nulllist")
        d.shipList.reset();
    // An empty list is a different case from a missing one: the listing shows "[]" for the first
    // and "null" for the second.
    if (which == "emptylist")
        d.shipList = std::vector<bool>{};
    return d;
}

// The peer's "read" output for a record.
std::string Listing(const PlayerData& d) {
    // Booleans are spelled out in lower case because the result is compared with the peer's output
    // character by character. The order of the fields and the newline after the last one matter
    // for the same reason.
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    std::string list = "null";
    if (d.shipList) {
        list = "[";
        // The comma goes before every element but the first, so true and false become
        // "[true,false]".
        for (std::size_t i = 0; i < d.shipList->size(); ++i)
            list += (i ? "," : "") + b((*d.shipList)[i]);
        list += "]";
    }
    std::ostringstream s;
    s << "playerDataVersion=" << d.playerDataVersion << "\n"
      << "lastCloudSyncTimeBinary=" << d.lastCloudSyncTimeBinary << "\n"
      << "lastLocalSaveTimeBinary=" << d.lastLocalSaveTimeBinary << "\n"
      << "saveID=" << d.saveID.value_or("null") << "\n"
      << "premiumCurrency=" << d.premiumCurrency << "\n"
      << "commonCurrency=" << d.commonCurrency << "\n"
      << "highscore=" << d.highscore << "\n"
      << "performance=" << d.performance << "\n"
      << "damageReduction=" << d.damageReduction << "\n"
      << "sideThrusters=" << d.sideThrusters << "\n"
      << "baseSpeed=" << d.baseSpeed << "\n"
      << "boosterFrequency=" << d.boosterFrequency << "\n"
      << "coinMult=" << d.coinMult << "\n"
      << "spacing=" << d.spacing << "\n"
      << "checkpointSpacing=" << d.checkpointSpacing << "\n"
      << "checkpointHeal=" << d.checkpointHeal << "\n"
      << "betterArmor=" << d.betterArmor << "\n"
      << "shieldCap=" << d.shieldCap << "\n"
      << "shipID=" << d.shipID << "\n"
      << "shipList=" << list << "\n"
      << "music=" << b(d.music) << "\n"
      << "sound=" << b(d.sound) << "\n"
      << "graphics=" << d.graphics << "\n"
      << "fps=" << d.fps << "\n"
      << "lastSharedTimeBinary=" << d.lastSharedTimeBinary << "\n";
    return s.str();
}

// Each test runs once per case name, with its own peer handle and temporary folder.
class MonoInterop : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        // Gives nothing when the peer cannot be used, and the reason then goes into the skip
        // message. A skip in SetUp keeps the test body from running, which is why the bodies use
        // the peer without checking it.
        peer = MonoPeer::Get(&why);
        if (!peer)
            GTEST_SKIP() << "SKIPPED: .NET interop not checked: " << why;
    }
    std::optional<MonoPeer> peer;
    test::TempDir dir;
};

// Checks both directions of our codec against one file from the peer. Comparing the bytes as well
// catches differences that decoding alone would let pass.
TEST_P(MonoInterop, TheirFileDecodesToTheRecordAndIsExactlyOurBytes) {
    const std::string file = dir.File("net.bin");
    const auto r = (*peer)({"write", file, GetParam()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto theirs = test::ReadBytes(file);
    PlayerData d;
    std::string error;
    // Stops here on failure, since the record is only worth comparing after a successful decode.
    ASSERT_EQ(DecodePlayerData(theirs, d, &error), DecodeStatus::Ok) << error;
    EXPECT_EQ(d, PeerSample(GetParam()));
    EXPECT_EQ(EncodePlayerData(PeerSample(GetParam())), theirs);
}

// The opposite direction: we encode, the peer decodes and prints, and its text must equal our own
// listing of the same record.
TEST_P(MonoInterop, TheyReadOurFile) {
    const std::string file = dir.File("ours.bin");
    const PlayerData d = PeerSample(GetParam());
    test::WriteBytes(file, EncodePlayerData(d));
    const auto r = (*peer)({"read", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Listing(d));
}

// The last argument uses the case name as the test's suffix, as in
// Cases/MonoInterop.TheyReadOurFile/nullid. New names must therefore be unique and use only
// characters GoogleTest accepts in a test name, so no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, MonoInterop,
                         ::testing::Values("full", "nullid", "nulllist", "emptylist"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace dl
