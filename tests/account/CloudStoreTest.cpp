// The cloud save store: what the upload writes, what the two reads apply, and how pending
// reads are cancelled or dropped.
#include "AccountFixture.h"

#include "progression/PlayerDataJson.h"

namespace dl::test {
namespace {

using G = Variables::Globals;
constexpr const char* kUid = "uid-ada";
// The path is "saves/" followed by the user id, so it has to change together with kUid.
constexpr const char* kPath = "saves/uid-ada";

// These tests run the SaveSystem routines directly, without a screen. A routine reports its result
// through a static flag such as lastCloudLoadOK and through the log, while its data goes to the
// globals, so the tests check all three.
class CloudStoreTest : public AccountTest {
protected:
    // The routines take their path from the signed-in id, so an identity has to exist before one
    // is started.
    void SetUp() override {
        AccountTest::SetUp();
        SignedInAs(kUid);
    }
    // The player state that a read must leave alone when it fails.
    struct Snapshot {
        // Device settings and the cloud amounts are not part of the snapshot, so equality says
        // nothing about them.
        std::int64_t common, premium, highscore;
        std::vector<bool> ships;
        std::string saveID, cloudSaveID;
        std::int64_t cloudTime;
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot State() {
        // The values fill the members by position. Several are 64-bit integers, so swapping two
        // here would still compile and mix up the fields.
        return {G::commonCurrency, G::premiumCurrency,        G::highscore, G::shipList, G::saveID,
                G::cloudSaveID,    G::lastCloudSyncTime.ticks};
    }
};

TEST_F(CloudStoreTest, UploadWritesTheFlatRecordAndTheTimeItStarted) {
    G::ObstSpacing = 3;
    // The spacing is progress and is written as it is. The graphics, fps and shared-time values
    // below are set to something other than zero so that the zeros expected in the record prove
    // they are left out on purpose.
    G::graphics = 2;
    G::fps = 60;
    G::lastSharedTime = Utc(kNow - 99 * kSecond);
    G::highscore = 4321;
    // The delay keeps the write pending while the clock is moved on below.
    db.script.push_back({DbOutcome::Completed, std::nullopt, 5});
    RoutineHandle h = runtime.CreateObject("o").StartRoutine(SaveSystem::CloudSaveData());
    // The upload has already taken its time stamp by now. Both the record and lastCloudSyncTime
    // must show kNow, not kNow plus seven seconds.
    now += 7 * kSecond; // the write completes later
    // The limit of ten frames turns a routine that does not end into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 10 && !h.IsDone(); ++i)
        driver.Step();
    ASSERT_EQ(db.requests.size(), 1u);
    EXPECT_EQ(db.requests[0].path, kPath);
    const std::string& json = db.requests[0].json;
    EXPECT_EQ(json.find(' '), std::string::npos);
    // A result of 0 from rfind with start position 0 means "begins with". The raw text is needed
    // because nlohmann::json sorts object members when parsing, which would hide the order
    // written.
    EXPECT_EQ(json.rfind("{\"playerDataVersion\":4,\"lastCloudSyncTimeBinary\":", 0), 0u);
    const auto j = nlohmann::json::parse(json);
    EXPECT_EQ(j.size(), 25u);
    EXPECT_EQ(j["spacing"], 3);
    EXPECT_EQ(j["graphics"], 0);
    EXPECT_EQ(j["fps"], 0);
    EXPECT_EQ(j["lastLocalSaveTimeBinary"], 0);
    EXPECT_EQ(j["lastSharedTimeBinary"], 0);
    EXPECT_EQ(j["saveID"], "local-lineage");
    EXPECT_EQ(j["highscore"], 4321);
    EXPECT_EQ(j["shipList"], nlohmann::json({true, false, true, false}));
    EXPECT_EQ(j["lastCloudSyncTimeBinary"], Utc(kNow).ToBinary());
    EXPECT_TRUE(SaveSystem::lastCloudSaveOK);
    EXPECT_EQ(G::lastCloudSyncTime, Utc(kNow));
    EXPECT_TRUE(log.Contains("FirebaseStorageService - Upload User Data - DONE"));
}

TEST_F(CloudStoreTest, ARejectedUploadKeepsTheCloudTime) {
    // A time set beforehand shows that a rejected write leaves it in place. The label would
    // otherwise claim a sync that did not happen.
    G::lastCloudSyncTime = Utc(kNow - 50 * kSecond);
    db.script.push_back({DbOutcome::CompletedWithError, DbError{"permission-denied", ""}});
    RunToEnd(SaveSystem::CloudSaveData());
    EXPECT_FALSE(SaveSystem::lastCloudSaveOK);
    EXPECT_EQ(G::lastCloudSyncTime, Utc(kNow - 50 * kSecond));
    EXPECT_EQ(log.Count("FirebaseStorageService - Upload User Data - FAILED!"), 1);
}

TEST_F(CloudStoreTest, DataReadAppliesProgressButNotDeviceSettingsOrLocalTimes) {
    PutCloudRecord(kUid, Record("other-lineage", Utc(kNow - 600 * kSecond)));
    // The record's graphics value differs from the local one set below, so applying it by mistake
    // would show. The unknown member after it must be skipped without spoiling the read.
    db.tree["saves"][kUid]["graphics"] = 3;
    db.tree["saves"][kUid]["unknownFutureMember"] = {{"x", 1}};
    G::graphics = 1;
    G::fps = 30;
    G::lastSharedTime = Utc(kNow - 5 * kSecond);
    RunToEnd(SaveSystem::CloudLoadData());
    EXPECT_TRUE(SaveSystem::lastCloudLoadOK);
    EXPECT_EQ(G::commonCurrency, 5000);
    // The amounts are stored twice, as the player's own and as the cloud side's, so both sides
    // agree after a load.
    EXPECT_EQ(G::cloudCommonCurrency, 5000);
    EXPECT_EQ(G::premiumCurrency, 77);
    EXPECT_EQ(G::cloudPremiumCurrency, 77);
    EXPECT_EQ(G::highscore, 900);
    EXPECT_EQ(G::ObstSpacing, 6);
    EXPECT_EQ(G::shipID, 2);
    EXPECT_EQ(G::shipList, (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(G::music);
    // The record's id goes to the cloud side, while the player's saveID keeps its local value. The
    // load by itself does not join the two lineages.
    EXPECT_EQ(G::cloudSaveID, "other-lineage");
    EXPECT_EQ(G::lastCloudSyncTime, Utc(kNow - 600 * kSecond));
    // Left alone:
    EXPECT_EQ(G::saveID, "local-lineage");
    EXPECT_EQ(G::graphics, 1);
    EXPECT_EQ(G::fps, 30);
    EXPECT_EQ(G::lastSharedTime, Utc(kNow - 5 * kSecond));
    EXPECT_EQ(G::lastLocalSaveTime, Utc(kNow - 3600 * kSecond));
    // Comparing the whole list also fixes the order and rules out extra lines.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Data Loaded",
                                        "FirebaseStorageService - Download User Data - DONE"}));
}

// The records a data read must not apply: nothing in the cloud, a record without ships (only
// a save id, say), one that does not decode, and a read the database failed.
TEST_F(CloudStoreTest, DataReadsThatCannotApplyLeaveThePlayerAsTheyWere) {
    // An absent record means an empty database, and an absent answer leaves the fake database to
    // answer as usual. The last case has a complete record, so nothing but the database failure
    // can stop it from being applied.
    struct Case {
        const char* what;
        std::optional<nlohmann::json> record;
        std::optional<Answer> answer;
    };
    auto brokenShips = Record("x", Utc(kNow));
    brokenShips["shipList"] = "all of them";
    auto noShips = Record("x", Utc(kNow));
    noShips.erase("shipList");
    auto emptyShips = Record("x", Utc(kNow));
    emptyShips["shipList"] = nlohmann::json::array();
    const Case cases[] = {
        {"no record", std::nullopt, std::nullopt},
        {"only a save id", nlohmann::json{{"saveID", "x"}}, std::nullopt},
        {"no ship list", noShips, std::nullopt},
        {"an empty ship list", emptyShips, std::nullopt},
        {"a ship list that is not one", brokenShips, std::nullopt},
        {"not an object", nlohmann::json("hello"), std::nullopt},
        {"the database failed", Record("x", Utc(kNow)), Answer{DbOutcome::Failed, std::nullopt}},
    };
    for (const Case& c : cases) {
        // The tree is emptied for each case, or the "no record" check would depend on what an
        // earlier case had stored.
        db.tree = nlohmann::json::object();
        if (c.record)
            PutCloudRecord(kUid, *c.record);
        if (c.answer)
            db.script.push_back(*c.answer);
        // The snapshot is taken after the case is set up and right before the read, so the
        // comparison covers this read alone.
        const Snapshot before = State();
        log.Clear();
        RunToEnd(SaveSystem::CloudLoadData());
        EXPECT_FALSE(SaveSystem::lastCloudLoadOK) << c.what;
        EXPECT_EQ(State(), before) << c.what;
        EXPECT_EQ(log.Count("FirebaseStorageService - Download User Data - FAILED!"), 1) << c.what;
        EXPECT_FALSE(log.Contains("DONE")) << c.what;
    }
}

TEST_F(CloudStoreTest, SignatureReadTakesFourMembersAndNoRecordAsTheEmptyOne) {
    // The amounts 10 and 20 differ from the local 1200 and 35, which separates the cloud side from
    // the player's own progress.
    PutCloudRecord(kUid, Record("other-lineage", Utc(kNow - 60 * kSecond), 10, 20));
    RunToEnd(SaveSystem::CloudLoadLastSyncSignature());
    EXPECT_TRUE(SaveSystem::lastCloudSignatureOK);
    EXPECT_EQ(G::cloudSaveID, "other-lineage");
    EXPECT_EQ(G::cloudCommonCurrency, 10);
    EXPECT_EQ(G::cloudPremiumCurrency, 20);
    EXPECT_EQ(G::lastCloudSyncTime, Utc(kNow - 60 * kSecond));
    EXPECT_EQ(G::commonCurrency, 1200); // progress is not touched
    EXPECT_EQ(G::highscore, 0);

    db.tree = nlohmann::json::object();
    log.Clear();
    RunToEnd(SaveSystem::CloudLoadLastSyncSignature());
    // A missing record counts as success here, unlike in the data read: it means that nothing has
    // been saved yet. The cloud side is cleared, so the values 10 and 20 from the first read must
    // not linger.
    EXPECT_TRUE(SaveSystem::lastCloudSignatureOK);
    EXPECT_TRUE(G::lastCloudSyncTime.IsNever());
    EXPECT_EQ(G::cloudSaveID, "");
    EXPECT_EQ(G::cloudCommonCurrency, 0);
    EXPECT_EQ(G::cloudPremiumCurrency, 0);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Cloud Signature Loaded",
                               "FirebaseStorageService - Download Cloud Signature - DONE"}));
}

TEST_F(CloudStoreTest, ASecondReadCancelsTheFirstAndASaveRequestCancelsTheSecond) {
    PutCloudRecord(kUid, Record("cloud", Utc(kNow - 60 * kSecond)));
    // Both answers are delayed by the same amount, long enough for each read to be cancelled while
    // it is still waiting.
    db.script = {{DbOutcome::Completed, std::nullopt, 4}, {DbOutcome::Completed, std::nullopt, 4}};
    SceneObject& o = runtime.CreateObject("o");
    RoutineHandle first = o.StartRoutine(SaveSystem::CloudLoadData());
    driver.Step();
    // Starting a second data read cancels the pending one. The first routine ends within the next
    // two frames, while the second still waits for its own answer.
    RoutineHandle second = o.StartRoutine(SaveSystem::CloudLoadData());
    driver.Run(2);
    EXPECT_TRUE(first.IsDone());
    EXPECT_EQ(log.Count("FirebaseStorageService - Download User Data - CANCELED!"), 1);
    EXPECT_FALSE(second.IsDone());
    // A save request (the end of a run, say) before the answer: the answer is never applied.
    Variables::SaveData(false);
    // These frames go past the delay of the second answer. The player still has 1200 and not the
    // record's amount, so a late answer cannot overwrite progress that is being saved.
    driver.Run(8);
    EXPECT_TRUE(second.IsDone());
    EXPECT_EQ(log.Count("FirebaseStorageService - Download User Data - CANCELED!"), 2);
    EXPECT_FALSE(SaveSystem::lastCloudLoadOK);
    EXPECT_EQ(G::commonCurrency, 1200);
    EXPECT_FALSE(log.Contains("Data Loaded"));
    // With nothing pending, cancelling does nothing.
    log.Clear();
    SaveSystem::CancleCloudLoadData();
    SaveSystem::CancleCloudLoadSignature();
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CloudStoreTest, AnAnswerArrivingAfterSignOutIsDropped) {
    PutCloudRecord(kUid, Record("cloud", Utc(kNow - 60 * kSecond)));
    // One delayed answer for each of the two reads, so both are still open when the sign-out
    // happens.
    db.script = {{DbOutcome::Completed, std::nullopt, 3}, {DbOutcome::Completed, std::nullopt, 3}};
    SceneObject& o = runtime.CreateObject("o");
    RoutineHandle data = o.StartRoutine(SaveSystem::CloudLoadData());
    RoutineHandle signature = o.StartRoutine(SaveSystem::CloudLoadLastSyncSignature());
    driver.Step();
    // Signing out does not stop the routines at once. They need further frames to end, and each
    // then logs its own CANCELED line instead of applying the record.
    CloudSaveSignIn::CloudLogOut();
    driver.Run(5);
    ASSERT_TRUE(data.IsDone() && signature.IsDone());
    EXPECT_FALSE(SaveSystem::lastCloudLoadOK);
    EXPECT_FALSE(SaveSystem::lastCloudSignatureOK);
    EXPECT_EQ(G::commonCurrency, 1200);
    // The record carries the id "cloud"; an empty value shows that the signature answer did not
    // refill what sign-out had cleared.
    EXPECT_EQ(G::cloudSaveID, "");
    EXPECT_TRUE(G::lastCloudSyncTime.IsNever());
    EXPECT_EQ(log.Count("FirebaseStorageService - Download User Data - CANCELED!"), 1);
    EXPECT_EQ(log.Count("FirebaseStorageService - Download Cloud Signature - CANCELED!"), 1);
}

TEST_F(CloudStoreTest, SaveIdWriteChangesOnlyThatMember) {
    PutCloudRecord(kUid, Record("other-lineage", Utc(kNow - 60 * kSecond)));
    RunToEnd(SaveSystem::CloudSetSaveID());
    EXPECT_TRUE(SaveSystem::lastCloudSaveIDSetOK);
    ASSERT_EQ(db.requests.size(), 1u);
    EXPECT_EQ(db.requests[0].path, "saves/uid-ada/saveID");
    // The value is sent as a JSON string, so the quotes are part of the text. The path leads to
    // the member itself, which leaves the rest of the record alone.
    EXPECT_EQ(db.requests[0].json, "\"local-lineage\"");
    // The same record is built again with nothing but the id changed, so the comparison covers all
    // the other members as well.
    auto expected = Record("local-lineage", Utc(kNow - 60 * kSecond));
    EXPECT_EQ(db.tree["saves"][kUid], expected);
    EXPECT_TRUE(log.Contains("FirebaseStorageService - Upload SaveID - DONE"));
}

TEST_F(CloudStoreTest, AUserIdThatIsNotOneKeyNeverBecomesAPath) {
    // An empty id would address the whole "saves" node, and "a/b" a child below another key. The
    // remaining ids hold a dot, a hash, brackets or a control character, none of which Firebase
    // accepts in a key.
    for (const char* uid : {"", "a/b", "..", "x#y", "a[0]", "tab\tid"}) {
        CloudSaveSignIn::userID = uid;
        db.requests.clear();
        RunToEnd(SaveSystem::CloudSaveData());
        RunToEnd(SaveSystem::CloudLoadData());
        // The id is refused before a request is made. Both routines still run to their end and
        // report failure through their flags.
        EXPECT_TRUE(db.requests.empty()) << uid;
        EXPECT_FALSE(SaveSystem::lastCloudSaveOK) << uid;
        EXPECT_FALSE(SaveSystem::lastCloudLoadOK) << uid;
    }
}

} // namespace
} // namespace dl::test
