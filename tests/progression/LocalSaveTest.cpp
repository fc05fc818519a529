// The local save file: the save request, the start-up load, the version upgrade and what a
// failed write or an unreadable file does.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

#include "Fixture.h"
#include "platform/Runtime.h"
#include "presentation/ThankYouMenu.h"
#include "support/Process.h"

namespace dl {
namespace {

using G = Variables::Globals;
using test::kNow;
using test::ProgressionTest;
using test::ReadBytes;
using test::SampleRecord;
using test::WriteBytes;

// Saved times are kept in ToBinary form, so an expected time has to go through the same
// conversion, with the Utc kind, before it can be compared with a stored field. Bare ticks carry
// no kind.
std::int64_t Utc(std::int64_t ticks) {
    return Timestamp{ticks, Timestamp::Kind::Utc}.ToBinary();
}

// Runs LoadData on a folder that has no save file and follows the new player through the start-up
// save and one later save. The log must show the missing-file line and not the loading line, and
// the thank-you dialog must stay out of it, since there was no older version to upgrade.
TEST_F(ProgressionTest, AFreshInstallStartsANewPlayerAndSavesAtOnce) {
    Variables::LoadData();
    EXPECT_EQ(log.Count("File NOT Found"), 1);
    EXPECT_FALSE(log.Contains("SaveFile Loading"));
    EXPECT_EQ(cloudSyncs, 1);
    EXPECT_FALSE(log.Contains("ThankYouMenu"));

    // The first save happens before the save id is made, and carries its own time.
    const PlayerData first = ReadSave();
    EXPECT_FALSE(first.saveID.has_value());
    EXPECT_EQ(first.lastLocalSaveTimeBinary, Utc(kNow));
    EXPECT_EQ(first.playerDataVersion, 4);

    EXPECT_EQ(G::playerDataVersion, 4);
    EXPECT_EQ(G::saveID.size(), 36u);
    // The file already carries kNow as its save time, yet the state still reads as never saved.
    // The time in the state and the time in the file are therefore separate facts after a first
    // start.
    EXPECT_TRUE(G::lastLocalSaveTime.IsNever());
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_EQ(G::commonCurrency, 0);
    EXPECT_EQ(G::highscore, 0);
    EXPECT_EQ(G::baseSpeed + G::sideThrusters + G::boosterFrequency + G::checkpointSpacing +
                  G::checkpointHeal + G::betterArmor + G::shieldCap + G::damageReduction +
                  G::coinMult + G::ObstSpacing,
              0);
    // The starter ship is index 0, so a new player must both have it selected and own it. The
    // other three entries start as not owned.
    EXPECT_EQ(G::shipID, 0);
    EXPECT_EQ(G::shipList, (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(G::music);
    EXPECT_TRUE(G::sound);
    EXPECT_EQ(G::graphics, 3);
    EXPECT_EQ(G::fps, 0);

    // The second save writes the id and the current time.
    now += 10'000'000;
    Variables::SaveData(false);
    const PlayerData second = ReadSave();
    EXPECT_EQ(second.saveID, G::saveID);
    EXPECT_EQ(second.lastLocalSaveTimeBinary, Utc(now));
    // Still the single sync from the start-up save: passing false to SaveData asks for no further
    // one.
    EXPECT_EQ(cloudSyncs, 1);
}

// Writes a sample record, loads it, compares the state member by member, then saves again and
// compares whole records. The first half finds a member copied to the wrong place; the second half
// finds one that is lost on either way.
TEST_F(ProgressionTest, ALoadCopiesEveryMemberBackIntoTheState) {
    const PlayerData stored = SampleRecord();
    WriteSave(stored);
    // Raw bytes rather than a decoded record, so that even a rewrite with the same fields but a
    // new save time would show up after the load.
    const auto before = SavedBytes();
    Variables::LoadData();
    EXPECT_EQ(log.Count("SaveFile Loading"), 1);
    EXPECT_EQ(G::highscore, 900);
    EXPECT_EQ(G::performance, 42);
    EXPECT_EQ(G::premiumCurrency, 12345);
    EXPECT_EQ(G::commonCurrency, 67890);
    EXPECT_EQ(G::damageReduction, 1);
    // The names differ on the two sides: the record's member is called spacing, the state's is
    // ObstSpacing. A copy done by matching names would miss it.
    EXPECT_EQ(G::ObstSpacing, 6);
    EXPECT_EQ(G::shieldCap, 10);
    EXPECT_EQ(G::shipID, 1);
    EXPECT_EQ(G::shipList, (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(G::music);
    EXPECT_TRUE(G::sound);
    EXPECT_EQ(G::graphics, 1);
    EXPECT_EQ(G::fps, 2);
    EXPECT_EQ(G::lastLocalSaveTime.ToBinary(), stored.lastLocalSaveTimeBinary);
    EXPECT_EQ(G::lastSharedTime.ToBinary(), stored.lastSharedTimeBinary);
    EXPECT_EQ(G::saveID, *stored.saveID);
    // The cloud fields keep their start values; a current record is not written back.
    EXPECT_TRUE(G::lastCloudSyncTime.IsNever());
    EXPECT_TRUE(G::cloudSaveID.empty());
    EXPECT_EQ(SavedBytes(), before);
    EXPECT_EQ(cloudSyncs, 0);

    // Saving what was loaded gives the same record but for the save time.
    Variables::SaveData(false);
    // Only the save time is replaced, because SaveData stamps the current clock, which still
    // stands at kNow. Each other member has to survive the trip through the state, including those
    // with no check of their own above.
    PlayerData expected = stored;
    expected.lastLocalSaveTimeBinary = Utc(kNow);
    EXPECT_EQ(ReadSave(), expected);
}

// Each row stores the sample under another version and loads it. Version 4 passes unchanged; 3
// loses only highscore and performance; 2 and below are reset to a new player's values, with a
// gift only for 1 and 2. Version 7, newer than the current one, keeps its data but is rewritten as
// 4. For the row with version 2 that means highscore 0, premiumCurrency 2000, the dialog open, one
// cloud sync and a file stamped version 4.
TEST_F(ProgressionTest, TheVersionUpgradeByStoredVersion) {
    struct Row {
        std::int32_t version;
        bool bestsCleared;
        bool fullReset;
        bool thankYou;
        bool rewritten;
    } rows[] = {
        {4, false, false, false, false}, {3, true, false, false, true},
        {2, true, true, true, true},     {1, true, true, true, true},
        {0, true, true, false, true},    {-5, true, true, false, true},
        {7, false, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        test::ResetProcessState();
        // Installed after the reset, and the counter set back to zero, so that a row's sync count
        // holds nothing from the row before it.
        Variables::Hooks::tryAutoCloudSync = [this] { ++cloudSyncs; };
        cloudSyncs = 0;
        // The scene's thank-you dialog, hidden until something opens it.
        Runtime rt;
        SceneObject& dialog = rt.CreateObject("ThankYou");
        dialog.SetActive(false);
        // The load has to reach the dialog through this component. The object starts inactive, so
        // ActiveSelf below is true only if the upgrade opened it.
        rt.CreateObject("ThankYouMenu").AddComponent<ThankYouMenu>().menuGameObject = &dialog;
        PlayerData stored = SampleRecord();
        stored.playerDataVersion = r.version;
        WriteSave(stored);
        // The clock is moved off kNow so that a rewritten file can be recognised by its time: it
        // must carry kNow + 77, while a file left alone keeps the time it was stored with.
        now = kNow + 77;

        Variables::LoadData();
        EXPECT_EQ(G::playerDataVersion, 4);
        EXPECT_EQ(G::highscore, r.bestsCleared ? 0 : 900);
        EXPECT_EQ(G::performance, r.bestsCleared ? 0 : 42);
        // The gift comes on top of the reset, not of the old balance: a version 2 player ends with
        // 2000 and not with 12345 + 2000. Without a gift the reset leaves 0.
        EXPECT_EQ(G::premiumCurrency, r.fullReset ? (r.thankYou ? 2000 : 0) : 12345);
        EXPECT_EQ(G::commonCurrency, r.fullReset ? 0 : 67890);
        const std::int32_t level = r.fullReset ? 0 : 3;
        EXPECT_EQ(G::baseSpeed, level);
        EXPECT_EQ(G::damageReduction, r.fullReset ? 0 : 1);
        EXPECT_EQ(G::ObstSpacing, r.fullReset ? 0 : 6);
        EXPECT_EQ(G::shipID, r.fullReset ? 0 : 1);
        EXPECT_EQ(G::shipList, r.fullReset ? (std::vector<bool>{true, false, false, false})
                                           : (std::vector<bool>{true, true, false, true}));
        // The sample has music off and a new player has it on, so the reset flag itself is the
        // expected value.
        EXPECT_EQ(G::music, r.fullReset);
        EXPECT_EQ(G::graphics, r.fullReset ? 3 : 1);
        EXPECT_EQ(G::fps, r.fullReset ? 0 : 2);
        // The reset leaves the identity and the times alone.
        EXPECT_EQ(G::saveID, *stored.saveID);
        EXPECT_EQ(G::lastSharedTime.ToBinary(), stored.lastSharedTimeBinary);
        EXPECT_EQ(dialog.ActiveSelf(), r.thankYou);
        EXPECT_EQ(cloudSyncs, r.rewritten ? 1 : 0);
        const PlayerData file = ReadSave();
        // The one row that is not rewritten already stores version 4, so the file ends up at the
        // current version in each row.
        EXPECT_EQ(file.playerDataVersion, r.rewritten ? 4 : r.version);
        EXPECT_EQ(file.lastLocalSaveTimeBinary,
                  r.rewritten ? Utc(now) : stored.lastLocalSaveTimeBinary);
        // The rewrite must happen after the reset and the gift. If it came before them, the file
        // of a version 2 player would still hold 12345 while the state holds 2000.
        EXPECT_EQ(file.premiumCurrency, G::premiumCurrency);
    }
}

// The stored list is accepted when its first entry is true. An empty list, a missing one, or one
// without the starter ship is replaced by the new player's list. An accepted list keeps its own
// length: two entries stay two and five stay five, with no padding or cutting to four.
TEST_F(ProgressionTest, AStoredShipListIsTakenOnlyWithTheStarterShipOwned) {
    const std::vector<bool> reset{true, false, false, false};
    struct Row {
        std::optional<std::vector<bool>> stored;
        std::vector<bool> expected;
    } rows[] = {
        {std::vector<bool>{false, true, true, true}, reset},
        {std::vector<bool>{}, reset},
        {std::nullopt, reset},
        {std::vector<bool>{true, true}, {true, true}},
        {std::vector<bool>{true, false, true, false, true}, {true, false, true, false, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected.size());
        test::ResetProcessState();
        PlayerData stored = SampleRecord();
        stored.shipList = r.stored;
        WriteSave(stored);
        Variables::LoadData();
        EXPECT_EQ(G::shipList, r.expected);
    }
}

// The id is made at run time, so its length is all that can be predicted. The save that follows
// must then store that very id, or the player would be given another one at the next start.
TEST_F(ProgressionTest, ARecordWithoutSaveIdGetsOneAtStartUp) {
    PlayerData stored = SampleRecord();
    stored.saveID.reset();
    WriteSave(stored);
    Variables::LoadData();
    EXPECT_EQ(G::saveID.size(), 36u);
    Variables::SaveData(false);
    EXPECT_EQ(ReadSave().saveID, G::saveID);
}

TEST_F(ProgressionTest, TwoSavesInARowDifferOnlyInTheSaveTime) {
    WriteSave(SampleRecord());
    Variables::LoadData();
    // The first save replaces the file written by the test helper, so both byte strings compared
    // below come from SaveData.
    Variables::SaveData(false);
    const auto first = SavedBytes();
    now += 123456789;
    Variables::SaveData(false);
    const auto second = SavedBytes();
    ASSERT_EQ(first.size(), second.size());
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i] != second[i])
            differ.push_back(i);
    // Guards the next check as well, since front and back on an empty vector are undefined.
    ASSERT_FALSE(differ.empty());
    // The save time is one 64-bit field, so its first and last differing bytes are at most 7
    // apart. Adding 123456789, which is 0x075BCD15, changes low bytes and perhaps a carry above
    // them. A difference in any second field would normally widen the span.
    EXPECT_LT(differ.back() - differ.front(), 8u);
    PlayerData a, b;
    ASSERT_EQ(DecodePlayerData(first, a), DecodeStatus::Ok);
    ASSERT_EQ(DecodePlayerData(second, b), DecodeStatus::Ok);
    EXPECT_EQ(b.lastLocalSaveTimeBinary, Utc(now));
    // With the times made equal the records must match, which shows that the differing bytes
    // belong to the save time and not to a neighbouring member.
    b.lastLocalSaveTimeBinary = a.lastLocalSaveTimeBinary;
    EXPECT_EQ(a, b);
}

// Both hooks note whether the save file exists at the moment they run. Before the first save there
// is none, so a plain "cancel" means that the download was cancelled ahead of the write. By the
// second save the file from the first one is there, so both entries carry the longer text.
TEST_F(ProgressionTest, TheSaveRequestCancelsADownloadAndAsksForACloudSyncOnlyWhenTold) {
    std::vector<std::string> calls;
    SaveSystem::Hooks::cancelCloudLoad = [&] {
        calls.push_back(files::Exists(SaveFile()) ? "cancel after write" : "cancel");
    };
    Variables::Hooks::tryAutoCloudSync = [&] {
        calls.push_back(files::Exists(SaveFile()) ? "sync after write" : "sync");
    };
    Variables::SaveData(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel"}));
    calls.clear();
    Variables::SaveData(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel after write", "sync after write"}));
}

// Makes one good save, lets the next one fail at its write step, then clears the fault and saves
// again. Neither the good file nor the change made in memory may be lost on the way.
TEST_F(ProgressionTest, AFailedWriteKeepsThePreviousFileAndTheGameGoesOn) {
    WriteSave(SampleRecord());
    Variables::LoadData();
    Variables::SaveData(false);
    const auto good = SavedBytes();
    const Timestamp savedAt = G::lastLocalSaveTime;

    // The hook is asked at each write step and answers with an errno value: 0 lets the step go on,
    // anything else makes it fail. Here only the Write step fails, as on a full disk.
    files::SetWriteFaultHook(
        [](files::WriteStep s) { return s == files::WriteStep::Write ? ENOSPC : 0; });
    G::premiumCurrency += 500;
    now += 1000;
    Variables::SaveData(true);
    EXPECT_EQ(SavedBytes(), good);
    EXPECT_TRUE(log.Contains("SaveFile NOT written"));
    EXPECT_TRUE(log.Contains("No space left"));
    // The state must not claim a save that did not happen, so its time stays at the last good one
    // although the clock has moved on.
    EXPECT_EQ(G::lastLocalSaveTime.ticks, savedAt.ticks);
    EXPECT_EQ(cloudSyncs, 1); // the cloud still gets its chance
    // A failed save also has to clean up after itself: no temporary file may remain beside
    // data.bin.
    EXPECT_EQ(SavedEntries(), std::vector<std::string>{"data.bin"});

    files::SetWriteFaultHook({});
    Variables::SaveData(false);
    // The 500 earned while the disk was full were still in the state, so the next good save stores
    // 12845.
    EXPECT_EQ(ReadSave().premiumCurrency, 12345 + 500);
}

// Two folder levels are missing here, so creating just the last one would not be enough.
TEST_F(ProgressionTest, AMissingDataFolderIsCreatedOnTheFirstSave) {
    files::SetDataFolder(dir.File("deeper/driftlane"));
    Variables::SaveData(false);
    EXPECT_TRUE(files::Exists(dir.File("deeper/driftlane/data.bin")));
}

// Each row puts undecodable bytes in place of the save. The load must move them aside under a new
// name, start a new player and write a fresh save, so that the original can still be recovered.
TEST_F(ProgressionTest, AnUnreadableFileIsKeptAsideAndANewPlayerStarts) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } rows[] = {
        {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'}},
        {"truncated", {}},
        {"another type", {}},
        {"empty", {}},
    };
    // These bytes come from the encoder and are then cut in half, so the row starts like a real
    // save and breaks off in the middle. The row named empty keeps its zero bytes.
    rows[1].bytes = EncodePlayerData(SampleRecord());
    rows[1].bytes.resize(rows[1].bytes.size() / 2);
    // A well-formed stream whose root is a string, not a PlayerData.
    rows[2].bytes = {0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0,   0,   0,
                     0, 0, 0, 0, 6, 1,    0,    0,    0,    2, 'h', 'i', 11};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::ResetProcessState();
        log.Clear();
        // Clears the folder between rows; the check for exactly two entries would otherwise count
        // the files kept aside by earlier rows.
        for (const auto& name : SavedEntries())
            std::filesystem::remove(dir.File(name));
        WriteBytes(SaveFile(), r.bytes);

        Variables::LoadData();
        EXPECT_TRUE(log.Contains("SaveFile could not be read: "));
        EXPECT_TRUE(log.Contains("SaveFile kept aside as " + SaveFile() + ".unreadable-"));
        EXPECT_EQ(G::playerDataVersion, 4);
        EXPECT_EQ(G::saveID.size(), 36u);
        EXPECT_EQ(G::shipList, (std::vector<bool>{true, false, false, false}));
        // The new player's save sits beside the untouched original.
        const auto entries = SavedEntries();
        ASSERT_EQ(entries.size(), 2u);
        // The kept file's name begins with the save's own name, so data.bin comes first in name
        // order and the original second.
        EXPECT_EQ(entries[0], "data.bin");
        EXPECT_EQ(ReadBytes(dir.File(entries[1])), r.bytes);
        EXPECT_EQ(ReadSave().playerDataVersion, 4);
    }
}

// When the move aside fails, the unreadable file stays at the save's own path, where an ordinary
// save would replace it. Saving must therefore be refused for the rest of the run, both for the
// new player's first save and for the explicit request below.
TEST_F(ProgressionTest, AnUnreadableFileThatCannotBeMovedIsNeverOverwritten) {
    const std::vector<std::uint8_t> garbage{1, 2, 3};
    WriteBytes(SaveFile(), garbage);
    files::SetWriteFaultHook(
        [](files::WriteStep s) { return s == files::WriteStep::MoveAside ? EBUSY : 0; });
    Variables::LoadData();
    EXPECT_TRUE(log.Contains("SaveFile could not be kept aside"));
    EXPECT_EQ(G::playerDataVersion, 4); // the game goes on as a new player
    Variables::SaveData(true);
    EXPECT_EQ(SavedBytes(), garbage);
    EXPECT_TRUE(log.Contains("SaveFile NOT written: the unreadable file"));
}

TEST_F(ProgressionTest, AnOversizedFileIsNotReadIntoMemory) {
    // A valid record padded with zeros to one byte over the limit, so that the size is what the
    // load has to object to and not the content at its start.
    std::vector<std::uint8_t> big = EncodePlayerData(SampleRecord());
    big.resize(SaveSystem::kMaxSaveFileBytes + 1, 0);
    WriteBytes(SaveFile(), big);
    Variables::LoadData();
    EXPECT_TRUE(log.Contains("too large"));
    EXPECT_EQ(SavedEntries().size(), 2u);
}

// One flipped byte used to give a NaN speed (baseSpeed 16711681) or a negative sell price
// (level -1). The load clamps every upgrade level and logs it; reserved levels stay as stored.
TEST_F(ProgressionTest, ALoadClampsUpgradeLevelsAndSaysSo) {
    PlayerData d = SampleRecord();
    // 16711681 is 0xFF0001, which is a stored level of 1 with its third byte flipped. It is
    // clamped to 100, and -1 is clamped to 0.
    d.baseSpeed = 16711681;
    d.checkpointHeal = -1;
    d.spacing = 7;
    WriteSave(d);
    Variables::LoadData();
    // LoadData fills in the levels; this step derives the running values from them, among them the
    // speed that is tested for being finite below.
    Variables::ApplyLoadedData();
    EXPECT_EQ(G::baseSpeed, 100);
    EXPECT_EQ(G::checkpointHeal, 0);
    EXPECT_EQ(G::ObstSpacing, 7);
    EXPECT_EQ(G::betterArmor, 9);
    EXPECT_TRUE(log.Contains("SaveFile level baseSpeed 16711681 is out of range; loaded as 100"));
    EXPECT_TRUE(log.Contains("SaveFile level checkpointHeal -1 is out of range; loaded as 0"));
    EXPECT_TRUE(std::isfinite(GameSpeed::Globals::baseSpeed));
    EXPECT_FALSE(Upgrades::DowngradeCheck(EUpgrades::ShieldRegen));
}

// A FIFO in place of the save used to hang the start-up (a blocking open before the type
// check); a folder or a device was reported with a stale errno. Each is kept aside at once,
// named for what it is, and a new player starts. In a child, so a hang fails the test.
TEST_F(ProgressionTest, AFifoFolderOrDeviceInPlaceOfTheSaveIsKeptAsideAtOnce) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
        // The type expected of the kept entry itself. In the device row the log names the link's
        // target, a character device, while the entry that gets moved is the link, hence S_IFLNK.
        mode_t type;
    } rows[] = {
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "is a FIFO", S_IFIFO},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "is a directory", S_IFDIR},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); },
         "is a character device", S_IFLNK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& name : SavedEntries())
            std::filesystem::remove_all(dir.File(name));
        row.make(SaveFile());
        // The child has its own copy of the log and the game state, so it judges them itself and
        // reports through its exit status. The parent can only look at the timeout, that status
        // and the files left in the folder.
        const auto child = test::RunInChild(
            [&] {
                Variables::LoadData();
                (void)SaveSystem::Flush(); // the child ends with _exit, past the exit's flush
                // The ioctl test looks for the text of a leftover ENOTTY, "Inappropriate ioctl for
                // device", which would hide the real reason.
                const bool ok = log.Contains(row.reason) && !log.Contains("ioctl") &&
                                log.Contains("SaveFile kept aside as ") &&
                                G::playerDataVersion == 4 && G::saveID.size() == 36;
                return ok ? 0 : 1;
            },
            20s);
        EXPECT_FALSE(child.timedOut);
        EXPECT_EQ(child.status, 0);
        // The new player's save, and the original beside it as it was.
        const auto entries = SavedEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(ReadSave().playerDataVersion, 4);
        struct stat st {};
        // lstat does not follow links. With stat the device row would report the type of /dev/null
        // instead of the link that was kept.
        ASSERT_EQ(::lstat(dir.File(entries[1]).c_str(), &st), 0) << entries[1];
        EXPECT_EQ(st.st_mode & S_IFMT, row.type);
    }
}

// Saves killed mid-write used to leave their temporary files forever. The start-up removes
// ours: our name pattern, plain files only, not one a running save may still be writing, and
// never through a link.
TEST_F(ProgressionTest, StaleTemporaryFilesOfTheSaveAreRemovedAtStartUp) {
    const time_t hourAgo = ::time(nullptr) - 3600;
    // Sets both times of an entry back by an hour. AT_SYMLINK_NOFOLLOW ages a link itself and
    // leaves its target's times alone.
    auto age = [&](const std::string& name) {
        const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    test::TempDir outside;
    WriteBytes(outside.File("precious"), {6});
    // The first two names have the save's prefix and six characters after the dash, and they are
    // the two that get removed. The third has seven characters and the last another prefix. All
    // four are aged, so only the name can spare the latter two.
    for (const char* name : {"data.bin.tmp-Ab12Cd", "data.bin.tmp-x9Y8z7", "data.bin.tmp-toolong",
                             "other.bin.tmp-Ab12Cd"}) {
        WriteBytes(dir.File(name), {1});
        age(name);
    }
    WriteBytes(dir.File("data.bin.tmp-Fresh1"), {3}); // a save under way in another process
    std::filesystem::create_symlink(outside.File("precious"), dir.File("data.bin.tmp-Link01"));
    // The link and the folder have fitting names and are old enough, so their file type alone must
    // keep them from being removed.
    age("data.bin.tmp-Link01");
    std::filesystem::create_directory(dir.File("data.bin.tmp-Dir001"));
    age("data.bin.tmp-Dir001");

    Variables::LoadData();
    EXPECT_TRUE(log.Contains("SaveFile removed 2 stale temporary files"));
    // No save was in the folder, so data.bin here is the one written for the new player.
    EXPECT_EQ(SavedEntries(),
              (std::vector<std::string>{"data.bin", "data.bin.tmp-Dir001", "data.bin.tmp-Fresh1",
                                        "data.bin.tmp-Link01", "data.bin.tmp-toolong",
                                        "other.bin.tmp-Ab12Cd"}));
    EXPECT_EQ(ReadBytes(outside.File("precious")), std::vector<std::uint8_t>{6});
}

// A crafted class name used to put terminal controls into the log; they arrive escaped.
TEST_F(ProgressionTest, LogLinesAboutADamagedFileEscapeItsBytes) {
    std::vector<std::uint8_t> bytes = EncodePlayerData(SampleRecord());
    const std::string name = "PlayerData";
    // The search is case-sensitive, so it finds the class name and not the member
    // playerDataVersion, which begins with a small letter.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    const std::string evil = "\x1b[2J\x07"; // "Pl" + these 5 + "ata": the same length
    std::copy(evil.begin(), evil.end(), at + 2);
    WriteBytes(SaveFile(), bytes);
    Variables::LoadData();
    EXPECT_TRUE(log.Contains("the root object is a Pl\\x1b[2J\\x07ata, not a PlayerData"));
    // The loop reads unsigned char because a signed one would turn bytes from 0x80 up into
    // negative numbers, and those would fail the comparison with 0x20.
    for (const std::string& line : log.Lines())
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
}

} // namespace
} // namespace dl
