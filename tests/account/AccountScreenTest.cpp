// The account screen: its sign-in flows, the refresher, the labels and marks, the profile
// picture and the user id reveal.
#include "AccountFixture.h"

#include "account/DeviceCulture.h"
#include "account/LoginMenuRepeater.h"
#include "platform/Application.h"

namespace dl::test {
namespace {

using G = Variables::Globals;
using State = LoginHandler::CloudSycingSate;

// These tests act on the screen, run a number of frames through the driver and then read the
// labels, the shown objects and the static sign-in state. Google, the identity service, the
// database and the picture download are fakes, and a test sets their next answer before the step
// that asks for it.
class AccountScreenTest : public AccountTest {
protected:
    // A test that wants the silent sign-in to succeed puts FakeGoogle().answer back before it
    // calls BuildScreen.
    void SetUp() override {
        AccountTest::SetUp();
        // Start signed out: no account remembered for the silent sign-in.
        google.answer = {SignInOutcome::Failed, "no account", std::nullopt};
    }
    // Setting TZ is not enough by itself: tzset makes the C library read the variable again. The
    // change holds for the whole process, not just for this object.
    void UseTimeZone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
};

TEST_F(AccountScreenTest, LastSyncLabelRows) {
    const std::int64_t today12 = kNow - 3 * 3600 * kSecond; // 12:00 UTC, three hours ago
    struct Case {
        std::int64_t ticks;
        const char* text;
    };
    // The rows sit on both sides of the limits. An age of 9.9 seconds is still "Few seconds ago"
    // and 10 seconds is "Last minute"; 599 seconds is "Few minutes ago" and 600 is "Last hour".
    // Past the hour the calendar day decides: three hours back is still 6 March, while exactly 24
    // hours back is the day before and gets a date.
    const Case cases[] = {
        {kNow + 30 * kSecond, "Few seconds ago"}, // in the future
        {kNow - 99 * kSecond / 10, "Few seconds ago"},
        {kNow - 10 * kSecond, "Last minute"},
        {kNow - 599 * kSecond, "Few minutes ago"},
        {kNow - 600 * kSecond, "Last hour"},
        {kNow - 3599 * kSecond, "Last hour"},
        {today12, "Today 12:00"},
        {kNow - 86400 * kSecond, "05. March 2025"},
        {0, "Unknown"},                                                    // the never timestamp
        {Timestamp::FromBinary(0).ticks + 630822815 * kSecond, "Unknown"}, // 1999-12-31
    };
    // The zero row is passed with an unspecified kind, the others as UTC. The tick count is
    // printed on failure because several rows share the same text.
    for (const Case& c : cases)
        EXPECT_EQ(LoginHandler::LastSyncedText(
                      {c.ticks, c.ticks ? Timestamp::Kind::Utc : Timestamp::Kind::Unspecified},
                      Utc(kNow)),
                  c.text)
            << c.ticks;
}

TEST_F(AccountScreenTest, LastSyncLabelSpeaksLocalTimeAndTheDeviceLanguage) {
    // POSIX counts the offset westwards, so the minus sign means east of Greenwich: local time is
    // UTC plus one hour.
    UseTimeZone("CET-1"); // an hour ahead of UTC, no daylight saving
    // Both stamp and clock are converted before the days are compared. The second stamp lies 15
    // hours 30 minutes before 15:00 UTC, which is 5 March in UTC but 6 March locally, so a
    // comparison in UTC would give a date instead of "Today".
    EXPECT_EQ(LoginHandler::LastSyncedText(Utc(kNow - 3 * 3600 * kSecond), Utc(kNow)),
              "Today 13:00");
    // 23:30 UTC yesterday is 00:30 today here.
    EXPECT_EQ(LoginHandler::LastSyncedText(Utc(kNow - (15 * 3600 + 1800) * kSecond), Utc(kNow)),
              "Today 00:30");
    DeviceCulture::Override("de_DE.UTF-8");
    EXPECT_EQ(LoginHandler::LastSyncedText(Utc(kNow - 86400 * kSecond), Utc(kNow)),
              "05. März 2025");
    // A locale without names of its own speaks English.
    DeviceCulture::Override("sv_SE.UTF-8");
    // The fallback is a complete culture, so its name is en-US and not the Swedish locale that was
    // asked for.
    EXPECT_EQ(DeviceCulture::Current().name, "en-US");
    // The underscore of the locale name becomes a hyphen, and a bare language such as "fr" gets a
    // default region.
    EXPECT_EQ(DeviceCulture::ForLocale("en_GB").name, "en-GB");
    EXPECT_EQ(DeviceCulture::ForLocale("fr").name, "fr-FR");
}

TEST_F(AccountScreenTest, SavePanelsShowBothSidesAsStored) {
    LoginHandler& h = BuildScreen();
    // The two sides get different times and amounts, so a panel that read from the wrong side
    // would show. The local amounts, 1200 and 35, are already in place before this test sets
    // anything.
    G::lastLocalSaveTime = Utc(kNow - 3600 * kSecond);
    G::lastCloudSyncTime = Utc(kNow - 86400 * kSecond + 5 * kSecond);
    G::cloudCommonCurrency = 9;
    G::cloudPremiumCurrency = 8;
    // The saved time stays 14:00 although the local clock would say 15:00. This differs from the
    // last-sync label, which does convert to local time.
    UseTimeZone("CET-1"); // not converted
    h.UpdateSavesInfo();
    EXPECT_EQ(Text(h.localSaveTime), "3/6/2025 2:00:00 PM");
    EXPECT_EQ(Text(h.localSaveScore), "1200");
    EXPECT_EQ(Text(h.LocalSaveCoin), "35");
    EXPECT_EQ(Text(h.cloudSaveTime), "3/5/2025 3:00:05 PM");
    EXPECT_EQ(Text(h.cloudSaveScore), "9");
    EXPECT_EQ(Text(h.cloudSaveCoin), "8");
    // The culture is looked up at each update, so a second call on the same screen is enough to
    // change the date format.
    DeviceCulture::Override("de_DE");
    h.UpdateSavesInfo();
    EXPECT_EQ(Text(h.localSaveTime), "06.03.2025 14:00:00");
}

TEST_F(AccountScreenTest, SyncMarkShowsOneStateAtMost) {
    LoginHandler& h = BuildScreen();
    // The value 7 is no named state and must end up like None, with no mark left on.
    const std::pair<State, const char*> cases[] = {{State::Failed, "failed"},
                                                   {State::Syncing, "syncing"},
                                                   {State::Done, "done"},
                                                   {State::None, "none"},
                                                   {static_cast<State>(7), "none"}};
    // The states follow one another on one screen with no reset between them, so setting a state
    // must also take down the mark of the one before.
    for (auto [state, mark] : cases) {
        h.SetSyncingState(state);
        EXPECT_EQ(SyncMark(h), mark);
    }
}

TEST_F(AccountScreenTest, SignInShowsThePlayerAndSignOutForgetsTheCloudSide) {
    LoginHandler& h = BuildScreen();
    // These frames let the silent sign-in run to its failure, so that the later press starts from
    // a settled, signed-out screen.
    driver.Run(5);
    EXPECT_EQ(google.silent, 1);
    EXPECT_TRUE(Shown(h.logInGoogleGO));
    EXPECT_FALSE(Shown(h.logInGameCenterGO));
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(SyncMark(h), "none"); // a failed silent sign-in shows nothing

    // A fresh fake carries the successful answer that SetUp replaced.
    google.answer = FakeGoogle().answer;
    h.LogINGoogle();
    // No frame has run since the press: the mark is set in the call itself, before any answer can
    // arrive.
    EXPECT_EQ(SyncMark(h), "syncing");
    driver.Run(30);
    EXPECT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(Text(h.usernameText), "Ada");
    EXPECT_TRUE(Shown(h.userLoggedInGO));
    EXPECT_FALSE(Shown(h.userLoggedOutGO));
    EXPECT_FALSE(Shown(h.profileInfoGO));
    EXPECT_TRUE(log.Contains("Loding Last Sync Time"));
    // The path holds the id that the identity service gave. With no record there, the first sync
    // uploads the local save, hence one "set".
    EXPECT_EQ(db.Count("set", "saves/uid-ada-0123456789abcdef"), 1); // nothing in the cloud yet
    EXPECT_EQ(SyncMark(h), "done");

    // Pressing sign-in again does nothing.
    h.LogINGoogle();
    driver.Run(5);
    EXPECT_EQ(google.interactive, 1);

    // These two values differ from what a reset would leave, which lets the checks below show that
    // sign-out does not touch them.
    LoginHandler::cloudAutoSyncOK = false;
    G::cloudCommonCurrency = 42;
    h.LogOUT();
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
    EXPECT_FALSE(CloudSaveSignIn::userID);
    EXPECT_FALSE(CloudSaveSignIn::Google::loggedIn);
    EXPECT_EQ(identity.signOuts, 1);
    EXPECT_EQ(google.signOuts, 1);
    EXPECT_EQ(Text(h.usernameText), "No Account");
    EXPECT_TRUE(Shown(h.userLoggedOutGO));
    EXPECT_TRUE(Shown(h.profileInfoGO));
    EXPECT_FALSE(Shown(h.userLoggedInGO));
    // The warning stays hidden although cloudAutoSyncOK is false, because it is meant for a
    // signed-in player.
    EXPECT_FALSE(Shown(h.cloudAutoSyncNotOKIndicatorGO));
    EXPECT_TRUE(G::lastCloudSyncTime.IsNever());
    EXPECT_EQ(G::cloudSaveID, "");
    EXPECT_FALSE(LoginHandler::cloudAutoSyncOK); // stays as it was
    EXPECT_EQ(G::cloudCommonCurrency, 42);
    // Sign-out while signed out does nothing.
    h.LogOUT();
    EXPECT_EQ(identity.signOuts, 1);
}

TEST_F(AccountScreenTest, AFailedInteractiveSignInShowsFailed) {
    LoginHandler& h = BuildScreen();
    // The silent sign-in has to use up the failing answer from SetUp before the answers change, or
    // it could sign in instead of the press.
    driver.Run(2);
    // Signing in takes two steps, Google and then the identity service. Google succeeds here, so
    // the failure comes from the second step.
    identity.answer = {SignInOutcome::Failed, "offline", std::nullopt};
    google.answer = FakeGoogle().answer;
    h.LogINGoogle();
    driver.Run(20);
    EXPECT_EQ(SyncMark(h), "failed");
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
}

TEST_F(AccountScreenTest, TheRefresherFollowsSignInsMadeElsewhereWithinHalfASecond) {
    LoginHandler& h = BuildScreen();
    // Five frames of 0.1 seconds make up the half second within which the refresher has to notice
    // a change.
    driver.SetDt(0.1f);
    driver.Run(3);
    LoginHandler::cloudAutoSyncOK = false;
    // This sets the identity without going through the screen, so no sign-in flow of the screen
    // can be what updates it.
    SignedInAs("uid-late");
    driver.Run(5);
    EXPECT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_TRUE(Shown(h.cloudAutoSyncNotOKIndicatorGO)); // at once, before the sync
    driver.Run(10);
    EXPECT_EQ(db.Count("get", "saves/uid-late"), 1); // and the automatic sync ran
    // The id goes away behind the screen's back: signed out within half a second.
    CloudSaveSignIn::ResetIdentity();
    driver.Run(5);
    EXPECT_FALSE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(Text(h.usernameText), "No Account");
}

TEST_F(AccountScreenTest, UntilTheSignatureArrivesTheLabelSaysUnknown) {
    PutCloudRecord("uid-ada-0123456789abcdef", Record("local-lineage", Utc(kNow - 30 * kSecond)));
    // The last number delays the database's answer. After 20 frames it is still outstanding; after
    // 50 it has been applied.
    db.script.push_back({DbOutcome::Completed, std::nullopt, 40});
    google.answer = FakeGoogle().answer;
    LoginHandler& h = BuildScreen();
    driver.SetDt(0.1f);
    driver.Run(20);
    ASSERT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(Text(h.syncTimeText), "Unknown");
    driver.Run(30);
    // The record is 30 seconds old, which falls in the range from 10 seconds upwards that reads
    // "Last minute".
    EXPECT_EQ(Text(h.syncTimeText), "Last minute");
}

TEST_F(AccountScreenTest, TheFifthTapRevealsAndCopiesTheUserId) {
    LoginHandler& h = BuildScreen();
    SceneObject& menu = runtime.CreateObject("menu");
    // The repeater passes the menu's opening and closing on to the handler, which is how SetActive
    // below reaches the screen.
    menu.AddComponent<LoginMenuRepeater>().loginHandler = &h;
    SignedInAs("uid-reveal");
    // A known text on the clipboard shows that the first four taps copy nothing.
    Application::SetClipboard("before");
    for (int tap = 1; tap <= 4; ++tap)
        h.ShowUserID(false);
    EXPECT_FALSE(Shown(h.userIDGO));
    EXPECT_EQ(Application::Clipboard(), "before");
    h.ShowUserID(false);
    EXPECT_TRUE(Shown(h.userIDGO));
    EXPECT_EQ(Text(h.userIDText), "User ID: uid-reveal");
    EXPECT_EQ(Application::Clipboard(), "uid-reveal");
    h.ShowUserID(false); // and every tap after it
    EXPECT_TRUE(Shown(h.userIDGO));
    // Closing the menu hides it and starts the count again.
    h.SetSyncingState(State::Failed);
    menu.SetActive(false);
    EXPECT_FALSE(Shown(h.userIDGO));
    EXPECT_EQ(Text(h.userIDText), "User ID: unknow");
    EXPECT_EQ(SyncMark(h), "none");
    EXPECT_EQ(h.showUserID, 0);
    // Opening it fills the panels.
    G::commonCurrency = 777;
    menu.SetActive(true);
    EXPECT_EQ(Text(h.localSaveScore), "777");
}

TEST_F(AccountScreenTest, ProfilePictureFromTheUrlOrThePlaceholder) {
    // The third value is the picture's address. When it is present, the picture is downloaded.
    identity.answer.user->providerData = {{"google.com", "Ada", "https://pics.example/ada.png"}};
    // The buffer holds four bytes per pixel: 64 * 32 * 4 = 8192. Unequal sides would reveal a
    // swapped width and height.
    auto texture =
        std::make_shared<Texture>(Texture{64, 32, std::vector<std::uint8_t>(64 * 32 * 4)});
    download.answer = {WebRequestResult::Success, 200, "", texture};
    google.answer = FakeGoogle().answer;
    LoginHandler& h = BuildScreen();
    driver.Run(20);
    ASSERT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(download.urls, std::vector<std::string>{"https://pics.example/ada.png"});
    ASSERT_TRUE(LoginHandler::userProfilePicSprite);
    EXPECT_EQ(LoginHandler::userProfilePicSprite->width, 64);
    EXPECT_EQ(LoginHandler::userProfilePicSprite->height, 32);
    EXPECT_EQ(LoginHandler::userProfilePicSprite->pixelsPerUnit, 100);
    EXPECT_TRUE(h.profilePicImage->Enabled());
    EXPECT_EQ(h.profilePicImage2->sprite, LoginHandler::kProfilePictureSprite);
    EXPECT_FALSE(h.profileEmptyPicImage->Enabled());
    EXPECT_FALSE(h.profileEmptyPicImage2->Enabled());

    // Sign-out drops the shared sprite and brings the placeholder back, so the next player does
    // not see this picture.
    h.LogOUT();
    EXPECT_FALSE(LoginHandler::userProfilePicSprite);
    EXPECT_FALSE(h.profilePicImage->Enabled());
    EXPECT_TRUE(h.profileEmptyPicImage->Enabled());

    // A picture that does not come: the placeholder stays.
    for (WebRequestResult failure :
         {WebRequestResult::ProtocolError, WebRequestResult::ConnectionError,
          WebRequestResult::DataProcessingError}) {
        download.answer = {failure, 404, "no", nullptr};
        log.Clear();
        // The sign-out at the end of each pass is needed: a press while signed in does nothing, so
        // the next failure would not be tried.
        h.LogINGoogle();
        driver.Run(20);
        EXPECT_TRUE(LoginHandler::userIsLoggedIn);
        EXPECT_EQ(log.Count("Could not load profile pic from URL"), 1);
        EXPECT_TRUE(h.profileEmptyPicImage->Enabled());
        EXPECT_FALSE(LoginHandler::userProfilePicSprite);
        h.LogOUT();
    }
}

TEST_F(AccountScreenTest, WithoutAUrlTheGameServicesPictureIsUsed) {
    auto picture = std::make_shared<Texture>(Texture{8, 8, std::vector<std::uint8_t>(256)});
    bool available = false;
    // The lambda reads the flag by reference, so changing it later changes what the handler gets
    // at its next request.
    LoginHandler::localUserPicture = [&]() -> std::shared_ptr<const Texture> {
        return available ? picture : nullptr;
    };
    google.answer = FakeGoogle().answer;
    LoginHandler& h = BuildScreen();
    driver.Run(20);
    ASSERT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_FALSE(LoginHandler::userProfilePicSprite);
    EXPECT_TRUE(h.profileEmptyPicImage->Enabled());
    available = true; // it turns up later: the refresher picks it up
    driver.SetDt(0.1f);
    // Six frames of 0.1 seconds are 0.6 seconds, just past one half-second turn of the refresher.
    driver.Run(6);
    ASSERT_TRUE(LoginHandler::userProfilePicSprite);
    // This compares pointers: the sprite must share the very texture supplied, not a copy.
    EXPECT_EQ(LoginHandler::userProfilePicSprite->texture, picture);
}

TEST_F(AccountScreenTest, TheSixButtonsSwitchTogether) {
    LoginHandler& h = BuildScreen();
    // Both directions are checked, since buttons left disabled after a sync would lock the player
    // out of the next one.
    h.CloudButtonsInteractible(false);
    for (const Ref<Button>* b : {&h.syncSaveButton, &h.uploadSaveButton, &h.downloadSaveButton,
                                 &h.logInGoogleButton, &h.logInGameCenterButton, &h.logOutButton})
        EXPECT_FALSE((*b)->interactable);
    h.CloudButtonsInteractible(true);
    for (const Ref<Button>* b : {&h.syncSaveButton, &h.uploadSaveButton, &h.downloadSaveButton,
                                 &h.logInGoogleButton, &h.logInGameCenterButton, &h.logOutButton})
        EXPECT_TRUE((*b)->interactable);
}

} // namespace
} // namespace dl::test
