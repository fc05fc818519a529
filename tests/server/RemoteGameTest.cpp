// The game against a running driftlane-cloud: two devices (two installations, one after the
// other) sign in to one account through the service; a run on the first is synced up and
// downloaded on the second, and both players' scores meet on one leaderboard.
#include <chrono>
#include <thread>

#include "CloudProcess.h"
#include "account/AccountFixture.h"
#include "services/RemoteAccounts.h"
#include "services/RemoteCloudDatabase.h"
#include "services/RemoteIdentity.h"
#include "social/Leaderboard.h"

namespace dl::test {
namespace {

using G = Variables::Globals;

class RemoteGameTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        service_ = std::make_unique<server::CloudProcess>(
            store_.Path(), std::vector<std::string>{"--web-client-id", "<your client id here>"});
        ASSERT_NE(service_->Port(), 0) << "the cloud service did not start";
        url_ = "http://127.0.0.1:" + std::to_string(service_->Port());
    }

    // One device's clients of the service, installed as the game's services.
    struct Device {
        RemoteCloudDatabase db;
        RemoteIdentity identity;
        RemoteAccounts accounts;
        Device(Runtime& rt, const std::string& url)
            : db(rt, url), identity(rt, url, &db), accounts(rt, url) {
            CloudDatabase::SetCurrent(&db);
            IdentityService::SetCurrent(&identity);
            GoogleSignIn::SetCurrent(&accounts);
        }
    };

    // Steps frames, giving the service time to answer, until `done` or a generous bound of
    // real time (a loaded machine, a sanitizer build and the password hashing all slow it).
    template <class F> bool RunUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            driver.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    template <class T> bool Wait(const Operation<T>& op) {
        return RunUntil([&] { return op.IsDone(); });
    }

    TempDir store_;
    std::unique_ptr<server::CloudProcess> service_;
    std::string url_;
};

TEST_F(RemoteGameTest, TwoDevicesOneAccountOneLeaderboard) {
    auto phone = std::make_unique<Device>(runtime, url_);
    LoginHandler& h = BuildScreen();
    driver.Run(3);
    ASSERT_FALSE(LoginHandler::userIsLoggedIn); // no account on this device yet

    // Sign up through the account screen's button: the interactive sign-in waits for it.
    h.LogINGoogle();
    driver.Run(2);
    ASSERT_TRUE(phone->accounts.ChoicePending());
    phone->accounts.SignUp("Ada", "ada@example.com", "a long password");
    ASSERT_TRUE(RunUntil([] { return LoginHandler::userIsLoggedIn; }))
        << phone->accounts.LastError();
    const std::string uid = *CloudSaveSignIn::userID;
    ASSERT_TRUE(RunUntil([&] { return SyncMark(h) == "done"; })); // first sync uploads

    // A run ends with more coins and a best score: the save request syncs it up; the player
    // submits the score.
    G::commonCurrency = 4321;
    G::highscore = 900;
    G::performance = 30;
    now += 120 * kSecond;
    Variables::SaveData(true);
    // The automatic sync reads the cloud's signature, finds this save newer and uploads it. The
    // first sign-in may have uploaded more than once, so a count of uploads cannot tell this
    // one; the sync time it stamps (this moment's) does.
    ASSERT_TRUE(RunUntil([&] {
        return log.Count("FirebaseStorageService - Upload User Data - DONE") >= 2 &&
               G::lastCloudSyncTime == Utc(now);
    }));
    ASSERT_TRUE(Wait(Leaderboard::UploadScore()));
    h.LogOUT();
    EXPECT_FALSE(CloudSaveSignIn::userID);

    // The tablet: another data folder, a player with nothing yet, the same account.
    runtime.DestroyImmediate(h.Owner());
    phone.reset();
    Variables::Globals::Reset();
    G::playerDataVersion = 4;
    G::saveID = "tablet-lineage";
    G::shipList = Variables::ResetShipList();
    G::lastLocalSaveTime = Timestamp::Never();
    LoginHandler::Reset();
    files::SetDataFolder(dir.File("tablet"));
    auto tablet = std::make_unique<Device>(runtime, url_);
    LoginHandler& h2 = BuildScreen();
    driver.Run(3);
    h2.LogINGoogle();
    driver.Run(2);
    // A refusal keeps the sign-in waiting, with the reason, for the player to try again.
    tablet->accounts.SignInWithPassword("ada@example.com", "wrong password");
    EXPECT_TRUE(tablet->accounts.Busy());
    tablet->accounts.SignInWithPassword("ada@example.com", "a long password"); // ignored
    ASSERT_TRUE(RunUntil([&] { return !tablet->accounts.Busy(); }));
    EXPECT_TRUE(tablet->accounts.ChoicePending());
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(tablet->accounts.LastError(), "wrong e-mail or password");
    // Giving up on an attempt under way drops its answer, even a good one.
    tablet->accounts.SignInWithPassword("ada@example.com", "a long password");
    tablet->accounts.Cancel();
    EXPECT_FALSE(tablet->accounts.ChoicePending());
    ASSERT_TRUE(RunUntil([&] { return !tablet->accounts.Busy(); }));
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
    h2.LogINGoogle();
    driver.Run(2);
    EXPECT_EQ(tablet->accounts.LastError(), "");
    EXPECT_FALSE(tablet->accounts.SignInSilently().Result().Succeeded());
    tablet->accounts.SignInWithPassword("ada@example.com", "a long password");
    ASSERT_TRUE(RunUntil([] { return LoginHandler::userIsLoggedIn; }));
    ASSERT_EQ(CloudSaveSignIn::userID, uid);
    // Another lineage in the cloud: the player chooses, and downloading brings the save back.
    h2.DownloadSave();
    ASSERT_TRUE(RunUntil([&] { return G::commonCurrency == 4321; })) << [&] {
        std::string all;
        for (const std::string& line : log.Lines())
            all += line + "\n";
        return all;
    }();
    EXPECT_EQ(G::highscore, 900);
    h2.LogOUT();

    // A second player signs up on the tablet and submits; both are on one board.
    Variables::Globals::Reset();
    G::playerDataVersion = 4;
    G::saveID = "bob-lineage";
    G::shipList = Variables::ResetShipList();
    G::highscore = 1500;
    h2.LogINGoogle();
    driver.Run(2);
    tablet->accounts.SignUp("Bob", "bob@example.com", "another password");
    ASSERT_TRUE(RunUntil([] { return LoginHandler::userIsLoggedIn; }));
    ASSERT_NE(CloudSaveSignIn::userID, uid);
    ASSERT_TRUE(Wait(Leaderboard::UploadScore()));
    ASSERT_TRUE(Wait(Leaderboard::DownloadTopLeaderboard(10, false)));
    ASSERT_TRUE(Leaderboard::lastLoadOK);
    EXPECT_EQ(Leaderboard::nicknameTopList, (std::vector<std::string>{"Bob", "Ada"}));
    EXPECT_EQ(Leaderboard::highscoreTopList, (std::vector<std::int64_t>{1500, 900}));
}

} // namespace
} // namespace dl::test
