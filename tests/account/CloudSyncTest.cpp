// The automatic sync's rules, the manual transfers and how they meet the save request.
#include "AccountFixture.h"

#include "platform/Files.h"

namespace dl::test {
namespace {

using G = Variables::Globals;
// Has to be the user id that the fixture's fake identity answers with; a record stored under
// another id would not be found by the signed-in screen.
const std::string kUid = "uid-ada-0123456789abcdef";
const std::string kPath = "saves/" + kUid;

class CloudSyncTest : public AccountTest {
protected:
    // The screen, signed in by its silent sign-in at start, after the sync that follows.
    LoginHandler& SignedInScreen(int frames = 30) {
        LoginHandler& h = BuildScreen();
        driver.Run(frames);
        // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns
        // void.
        EXPECT_TRUE(LoginHandler::userIsLoggedIn);
        return h;
    }
    [[nodiscard]] int Uploads() const { return db.Count("set", kPath); }
    // The signature read and the data read both count here, so a sync that only looks gives 1 and
    // one that downloads gives 2.
    [[nodiscard]] int Reads() const { return db.Count("get", kPath); }
    // Counts writes of the lineage id alone, which a download of another lineage makes without
    // sending the whole record.
    [[nodiscard]] int SaveIdWrites() const { return db.Count("set", kPath + "/saveID"); }
};

// Part of every row: the signature read comes first, then at most one transfer.
TEST_F(CloudSyncTest, TheRuleTableDecidesWithoutAskingThePlayer) {
    // Read once, before the loop. The rows are offsets from this time, so SetUp has to restore the
    // same local save time on each pass, or "same time" would no longer be equal.
    const Timestamp local = G::lastLocalSaveTime;
    struct Case {
        const char* what;
        std::optional<nlohmann::json> cloud;
        int uploads, reads; // reads include the signature read
        bool autoSyncOK;
    };
    // For another lineage the age plays no part: 300 days (300 x 86400 seconds) older and one
    // second newer are both refused. Within our own lineage one second either way picks the
    // direction, and equal times leave nothing to pick by.
    const Case cases[] = {
        {"same lineage, cloud newer: download", Record("local-lineage", Utc(local.ticks + kSecond)),
         0, 2, true},
        {"same lineage, cloud older: upload", Record("local-lineage", Utc(local.ticks - kSecond)),
         1, 1, true},
        {"same lineage, same time: not possible", Record("local-lineage", local), 0, 1, false},
        {"another lineage in 2024: not possible",
         Record("phone-lineage", Utc(local.ticks - 300LL * 86400 * kSecond)), 0, 1, false},
        {"another lineage, newer: not possible",
         Record("phone-lineage", Utc(local.ticks + kSecond)), 0, 1, false},
        {"no cloud save: upload", std::nullopt, 1, 1, true},
    };
    for (const Case& c : cases) {
        // gtest runs SetUp once per test, so each row repeats it by hand. The cloud tree and the
        // request list are emptied as well; otherwise a row would see the previous row's record
        // and add to its counts.
        testing::ResetGlobals();
        AccountTest::SetUp();
        db.tree = nlohmann::json::object();
        db.requests.clear();
        // Without a record the tree stays empty, which is the "no cloud save" row.
        if (c.cloud)
            PutCloudRecord(kUid, *c.cloud);
        LoginHandler& h = SignedInScreen();
        EXPECT_EQ(Uploads(), c.uploads) << c.what;
        EXPECT_EQ(Reads(), c.reads) << c.what;
        EXPECT_EQ(LoginHandler::cloudAutoSyncOK, c.autoSyncOK) << c.what;
        EXPECT_EQ(Shown(h.cloudAutoSyncNotOKIndicatorGO), !c.autoSyncOK) << c.what;
        EXPECT_EQ(Shown(h.cloudAutoSyncNotOKGO), !c.autoSyncOK) << c.what;
        // More than one request means a transfer took place: a download is 0 + 2, an upload 1 + 1,
        // a refusal 0 + 1. A refused automatic sync leaves no mark, whereas the sync button shows
        // "failed" for the same refusal.
        EXPECT_EQ(SyncMark(h), c.uploads + c.reads > 1 ? "done" : "none") << c.what;
        EXPECT_TRUE(h.syncSaveButton->interactable) << c.what;
        // The screen must go before the next row builds its own, or two controllers would share
        // the same runtime and database.
        runtime.DestroyImmediate(h.Owner());
    }
}

TEST_F(CloudSyncTest, AManualUploadMakesAnotherLineagesCloudOurs) {
    PutCloudRecord(kUid, Record("phone-lineage", Utc(kNow - 86400 * kSecond)));
    LoginHandler& h = SignedInScreen();
    ASSERT_FALSE(LoginHandler::cloudAutoSyncOK);
    now += 5 * kSecond;
    h.uploadSaveButton->Owner().SetActive(true);
    // Wired here so that the upload starts from a real press and the button's own lock can be
    // checked.
    h.uploadSaveButton->onClick.AddListener([&] { h.UploadSave(); });
    h.uploadSaveButton->Press();
    // Checked before any frame runs: the mark and the lock must be there as soon as the press
    // returns, so that a second press cannot start another upload.
    EXPECT_EQ(SyncMark(h), "syncing");
    EXPECT_FALSE(h.uploadSaveButton->interactable);
    driver.Run(10);
    EXPECT_EQ(SyncMark(h), "done");
    EXPECT_TRUE(LoginHandler::cloudAutoSyncOK);
    EXPECT_FALSE(Shown(h.cloudAutoSyncNotOKIndicatorGO));
    // The upload replaced the lineage as well as the data: 1200 is the local amount, where the
    // cloud record held 5000. With matching lineages the automatic sync is possible again.
    EXPECT_EQ(db.tree["saves"][kUid]["saveID"], "local-lineage");
    EXPECT_EQ(db.tree["saves"][kUid]["commonCurrency"], 1200);
    EXPECT_EQ(Text(h.syncTimeText), "Few seconds ago");
}

TEST_F(CloudSyncTest, AManualDownloadAdoptsTheCloudAndWritesOurLineage) {
    PutCloudRecord(kUid, Record("phone-lineage", Utc(kNow - 86400 * kSecond)));
    LoginHandler& h = SignedInScreen();
    h.DownloadSave();
    driver.Run(10);
    EXPECT_EQ(SyncMark(h), "done");
    EXPECT_TRUE(LoginHandler::cloudAutoSyncOK);
    // The progress comes from the cloud (5000 in place of 1200), but the save id stays our own.
    // Writing that id to the cloud afterwards is what lets later automatic syncs treat the record
    // as ours.
    EXPECT_EQ(G::commonCurrency, 5000);
    EXPECT_EQ(G::saveID, "local-lineage");
    EXPECT_EQ(G::lastLocalSaveTime, Utc(kNow)); // saved locally
    EXPECT_TRUE(files::Exists(dir.File("data.bin")));
    // One write of the id is enough; the 5000 still in the cloud below shows that the rest of the
    // record was left alone.
    EXPECT_EQ(SaveIdWrites(), 1);
    EXPECT_EQ(db.tree["saves"][kUid]["saveID"], "local-lineage");
    EXPECT_EQ(db.tree["saves"][kUid]["commonCurrency"], 5000);
}

TEST_F(CloudSyncTest, ADownloadOfOurOwnLineageDoesNotWriteTheIdAgain) {
    // A minute before the test's clock is still newer than the fixture's local save, so the rules
    // choose a download.
    PutCloudRecord(kUid, Record("local-lineage", Utc(kNow - 60 * kSecond)));
    SignedInScreen();
    EXPECT_EQ(Reads(), 2); // row 1: downloaded
    EXPECT_EQ(G::commonCurrency, 5000);
    EXPECT_EQ(SaveIdWrites(), 0);
}

TEST_F(CloudSyncTest, AVersion3CloudRecordIsUpgradedBeforeItIsApplied) {
    PutCloudRecord(kUid, Record("local-lineage", Utc(kNow - 60 * kSecond), 5000, 77, 3));
    // Twice the usual frames, because a second sync follows the download and has to finish too.
    SignedInScreen(60);
    EXPECT_EQ(G::playerDataVersion, 4);
    EXPECT_EQ(G::highscore, 0); // the upgrade clears the best values of version 3
    EXPECT_EQ(G::performance, 0);
    EXPECT_EQ(G::commonCurrency, 5000); // and keeps the progress
    EXPECT_EQ(G::shipID, 2);
    // The upgrade's save request asks for a sync of its own, which finds the local side newer
    // and uploads the upgraded record.
    EXPECT_GE(db.Count("get", kPath), 3);
    // The cloud copy must be upgraded as well, or it would still hold the version 3 record.
    EXPECT_EQ(db.tree["saves"][kUid]["playerDataVersion"], 4);
    EXPECT_EQ(db.tree["saves"][kUid]["highscore"], 0);
}

TEST_F(CloudSyncTest, TheSyncButtonShowsFailedWhenTheRulesCannotDecide) {
    // Same lineage and same time: the rules have no direction to choose.
    PutCloudRecord(kUid, Record("local-lineage", G::lastLocalSaveTime));
    LoginHandler& h = SignedInScreen();
    h.SyncSave();
    EXPECT_EQ(SyncMark(h), "syncing");
    // Logging out is locked while the sync runs and must be possible again once it has failed.
    EXPECT_FALSE(h.logOutButton->interactable);
    driver.Run(10);
    EXPECT_EQ(SyncMark(h), "failed");
    EXPECT_TRUE(h.logOutButton->interactable);
    // A failed signature read: the button says so too.
    db.script.push_back({DbOutcome::Failed, std::nullopt});
    // The refusal above left the flag false. It is set back so that this sync starts as one would
    // after a good sync.
    LoginHandler::cloudAutoSyncOK = true;
    h.SyncSave();
    driver.Run(10);
    EXPECT_EQ(SyncMark(h), "failed");
}

TEST_F(CloudSyncTest, ASaveRequestDuringADownloadWinsOverIt) {
    PutCloudRecord(kUid, Record("local-lineage", Utc(kNow - 60 * kSecond)));
    // The signature answers at once; the data read takes long.
    db.script = {{DbOutcome::Completed, std::nullopt, 1}, {DbOutcome::Completed, std::nullopt, 20}};
    // Built without the helper, whose 30 frames would let the slow read finish before the save
    // request is made.
    LoginHandler& h = BuildScreen();
    driver.Run(10);
    // Proves that the data read is under way: the signature has been answered and the second
    // request sent, but its answer is still to come. Without this the test could pass with no
    // download to interrupt.
    ASSERT_EQ(Reads(), 2);
    G::highscore = 12345; // a run ended meanwhile
    Variables::SaveData(false);
    // Long enough for the 20-frame read to end, so a late answer would have had its chance to
    // overwrite the run's result.
    driver.Run(30);
    EXPECT_EQ(G::highscore, 12345);
    // Still the local 1200, not the cloud's 5000: nothing of the interrupted download was applied.
    EXPECT_EQ(G::commonCurrency, 1200);
    EXPECT_EQ(SyncMark(h), "failed");
    EXPECT_TRUE(log.Contains("FirebaseStorageService - Download User Data - CANCELED!"));
}

TEST_F(CloudSyncTest, SignedOutNothingHappensAtAll) {
    google.answer = {SignInOutcome::Failed, "no account", std::nullopt};
    LoginHandler& h = BuildScreen();
    driver.Run(5);
    ASSERT_FALSE(LoginHandler::userIsLoggedIn);
    // The failed sign-in wrote lines of its own; after clearing, any line found below comes from
    // the four calls that follow.
    log.Clear();
    // Remembered rather than spelled out, as the test asks only that the mark does not change.
    const std::string mark = SyncMark(h);
    Variables::SaveData(true);
    h.SyncSave();
    h.UploadSave();
    h.DownloadSave();
    driver.Run(10);
    EXPECT_TRUE(db.requests.empty());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(SyncMark(h), mark);
    EXPECT_TRUE(h.syncSaveButton->interactable);
}

TEST_F(CloudSyncTest, ASaveRequestBeforeTheControllerExistsTouchesNothing) {
    SignedInAs(kUid); // even with a user id: the controller decides, and there is none
    Variables::SaveData(true);
    driver.Run(5);
    EXPECT_TRUE(db.requests.empty());
}

// Runs the three transfers directly, with no screen to stop them: each has to check for the user
// id itself and end before it sends a request. The signature read reports the same line as the
// full load.
TEST_F(CloudSyncTest, BlockedWithoutAUserId) {
    RunToEnd(Variables::CloudSave());
    RunToEnd(Variables::CloudLoad());
    RunToEnd(Variables::CloudLoadSignature());
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Saving Blocked", "Loading Blocked", "Loading Blocked"}));
    EXPECT_TRUE(db.requests.empty());
}

} // namespace
} // namespace dl::test
