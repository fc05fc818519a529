// Two-stage sign-in: the Google stage, the identity stage, the three states they leave, and
// what each failure leaves behind.
#include "AccountFixture.h"

namespace dl::test {
namespace {

using Google = CloudSaveSignIn::Google;

// The results of both stages are static members of CloudSaveSignIn, so the tests read them
// directly and need no sign-in component unless they check the configuration.
class SignInTest : public AccountTest {
protected:
    // Google sign-in then, if it signed in, the identity stage: the account screen's sequence.
    void SignIn(bool silent = false) {
        RunToEnd(silent ? Google::SilentLogIn() : Google::LogIn());
        // Looks at the state, not at the outcome of the call above: an earlier sign-in that is
        // still valid also lets the identity stage run, with the earlier token.
        if (Google::loggedIn)
            RunToEnd(Google::CloudLogIn());
    }
};

TEST_F(SignInTest, BothStagesPublishTheIdentity) {
    SceneObject& o = runtime.CreateObject("signIn");
    CloudSaveSignIn& component = o.AddComponent<CloudSaveSignIn>();
    (void)component;
    SignIn();
    EXPECT_EQ(google.interactive, 1);
    EXPECT_TRUE(Google::loggedIn);
    EXPECT_EQ(Google::loginID, "token-ada");
    // The identity service gets the token that the Google stage stored, and gets it once.
    EXPECT_EQ(identity.tokens, std::vector<std::string>{"token-ada"});
    EXPECT_EQ(CloudSaveSignIn::userID, "uid-ada-0123456789abcdef");
    EXPECT_EQ(CloudSaveSignIn::email, "ada@example.com");
    EXPECT_EQ(CloudSaveSignIn::displayName, "Ada");
    EXPECT_FALSE(CloudSaveSignIn::photoUrl);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Google LogIn Done",
                                                     "Google Firebase Dependecies Check Done",
                                                     "Google Firebase LogIn Done"}));
    // The configuration handed over: the placeholder id (none configured), e-mail and ID token
    // requested, game-services sign-in off, everything else at its default.
    GoogleSignInConfiguration expected;
    expected.webClientId = "<your client id here>";
    expected.requestEmail = true;
    expected.requestIdToken = true;
    // Compares the whole configuration, so an option switched on by mistake fails here even if no
    // line above names it.
    EXPECT_EQ(google.installed, expected);
}

TEST_F(SignInTest, TheConfiguredClientIdIsHandedToGoogle) {
    SceneObject& o = runtime.CreateObject("signIn");
    {
        Runtime::Construction block(runtime);
        // The id is set before the construction block closes, and the sign-in starts only after
        // that.
        o.AddComponent<CloudSaveSignIn>().webClientId = "1234-abc.apps.example";
    }
    // Takes the silent way, so together with the test above both ways are shown to hand over the
    // configuration.
    SignIn(true);
    EXPECT_EQ(google.silent, 1);
    EXPECT_EQ(google.installed.webClientId, "1234-abc.apps.example");
    EXPECT_TRUE(google.installed.requestIdToken);
    EXPECT_FALSE(google.installed.useGameSignIn);
}

// The state table, reached through a failure at each stage.
TEST_F(SignInTest, EachStageFailsIntoItsState) {
    // The values follow the order in which the stages run. A failing check prints the number, so 4
    // means Dependencies.
    enum class Fail {
        None,
        GoogleOutcome,
        GoogleNoUser,
        GoogleStart,
        Dependencies,
        DependencyStatus,
        IdentityOutcome,
        IdentityStart
    };
    struct Case {
        Fail fail;
        bool loggedIn;
        bool hasLoginId;
        bool hasUser;
        int identitySignIns;
        const char* line;
    };
    // Three states are possible: nothing, Google only, and both. A failed dependency check or an
    // identity sign-in that throws keeps the Google stage, so the token remains. Only an identity
    // sign-in that answers with a failure takes Google back too. A start that throws is not
    // counted as a sign-in, hence the 0 in the last row.
    const Case cases[] = {
        {Fail::None, true, true, true, 1, "Google Firebase LogIn Done"},
        {Fail::GoogleOutcome, false, false, false, 0, "Google LogIn Failed"},
        {Fail::GoogleNoUser, false, false, false, 0, "Google LogIn Failed"},
        {Fail::GoogleStart, false, false, false, 0, "Google LogIn Failed - exception"},
        {Fail::Dependencies, true, true, false, 0, "Google Firebase Dependecies Check Failed"},
        {Fail::DependencyStatus, true, true, false, 0, "Google Firebase Dependecies Check Failed"},
        {Fail::IdentityOutcome, false, false, false, 1, "Google Firebase LogIn Failed"},
        {Fail::IdentityStart, true, true, false, 0, "Google Firebase LogIn Failed - exception"},
    };
    for (const Case& c : cases) {
        // Needed for each row: a failed Google sign-in keeps an earlier one, so without the reset
        // the first row's success would still show as logged in in the second.
        testing::ResetGlobals();
        google = FakeGoogle();
        identity = FakeIdentity();
        log.Clear();
        switch (c.fail) {
        case Fail::None:
            break;
        case Fail::GoogleOutcome:
            google.answer = {SignInOutcome::Failed, "network", std::nullopt};
            break;
        case Fail::GoogleNoUser:
            // Completed, but without a user: the outcome alone must not count as a sign-in.
            google.answer = {SignInOutcome::Completed, std::nullopt, std::nullopt};
            break;
        case Fail::GoogleStart:
            google.throwOnStart = true;
            break;
        case Fail::Dependencies:
            // The status says Available, so only the failed outcome can stop the stage. The next
            // case is the reverse: the outcome is left as it was and only the status is bad.
            identity.dependencies = {SignInOutcome::Failed, "offline", DependencyStatus::Available};
            break;
        case Fail::DependencyStatus:
            identity.dependencies.status = DependencyStatus::UnavailableUpdating;
            break;
        case Fail::IdentityOutcome:
            // Reported as completed, yet it carries an error and no user, and has to be treated as
            // a failure.
            identity.answer = {SignInOutcome::Completed, "invalid-credential", std::nullopt};
            break;
        case Fail::IdentityStart:
            identity.throwOnSignIn = true;
            break;
        }
        SignIn();
        const auto which = static_cast<int>(c.fail);
        EXPECT_EQ(Google::loggedIn, c.loggedIn) << which;
        EXPECT_EQ(Google::loginID.has_value(), c.hasLoginId) << which;
        EXPECT_EQ(CloudSaveSignIn::userID.has_value(), c.hasUser) << which;
        EXPECT_EQ(identity.signIns, c.identitySignIns) << which;
        EXPECT_EQ(log.Count(c.line), 1) << which;
        // A failed identity stage signs Google out as well.
        EXPECT_EQ(google.signOuts, c.fail == Fail::IdentityOutcome ? 1 : 0) << which;
    }
}

// The refusal comes one step before the sign-in starts, so Google is never asked. Its own message
// reaches the log, not the line used for a sign-in that throws at its start.
TEST_F(SignInTest, ARefusedConfigurationEndsTheSignInWithItsError) {
    google.throwOnConfigure = true;
    RunToEnd(Google::LogIn());
    EXPECT_EQ(google.interactive, 0);
    EXPECT_FALSE(Google::loggedIn);
    EXPECT_TRUE(log.Contains("configuration refused"));
    EXPECT_FALSE(log.Contains("Google LogIn Failed - exception"));
}

TEST_F(SignInTest, AFailedGoogleSignInKeepsTheEarlierOne) {
    SignIn();
    google.answer = {SignInOutcome::Cancelled, "cancelled", std::nullopt};
    // Calls the Google stage alone. SignIn would find the earlier login still set and go on to the
    // identity stage, hiding what this failure leaves by itself.
    RunToEnd(Google::LogIn());
    EXPECT_TRUE(Google::loggedIn);
    EXPECT_EQ(Google::loginID, "token-ada");
    EXPECT_EQ(log.Count("Google LogIn Failed"), 1);
}

TEST_F(SignInTest, TheLastProviderEntryWinsAndNoEntryKeepsThePrevious) {
    // Both entries have a name and a photo, so the values show which entry was used: each
    // overwrites the one before it.
    identity.answer.user->providerData = {{"google.com", "First", "https://a/1.png"},
                                          {"password", "Second", "https://a/2.png"}};
    SignIn();
    EXPECT_EQ(CloudSaveSignIn::displayName, "Second");
    EXPECT_EQ(CloudSaveSignIn::photoUrl, "https://a/2.png");
    identity.answer.user->providerData.clear();
    // Repeats only the identity stage; the token from the first sign-in is still there to be used.
    RunToEnd(Google::CloudLogIn());
    EXPECT_EQ(CloudSaveSignIn::displayName, "Second");
    EXPECT_EQ(CloudSaveSignIn::photoUrl, "https://a/2.png");
    // After a sign-out there is nothing to keep.
    CloudSaveSignIn::CloudLogOut();
    // Works without a new Google sign-in, because CloudLogOut leaves that stage's token in place.
    RunToEnd(Google::CloudLogIn());
    EXPECT_FALSE(CloudSaveSignIn::displayName);
    EXPECT_FALSE(CloudSaveSignIn::photoUrl);
    // The user id comes from the user itself, not from a provider entry, so it is set even when
    // the list is empty.
    EXPECT_TRUE(CloudSaveSignIn::userID);
}

TEST_F(SignInTest, CloudLogOutClearsTheUserButNotTheGoogleStage) {
    // The default answer leaves the photo unset; with an entry there is a photo to clear, and the
    // check below means something.
    identity.answer.user->providerData = {{"google.com", "Ada", "https://a/1.png"}};
    SignIn();
    CloudSaveSignIn::CloudLogOut();
    EXPECT_EQ(identity.signOuts, 1);
    EXPECT_FALSE(CloudSaveSignIn::userID);
    EXPECT_FALSE(CloudSaveSignIn::email);
    EXPECT_FALSE(CloudSaveSignIn::displayName);
    EXPECT_FALSE(CloudSaveSignIn::photoUrl);
    EXPECT_TRUE(Google::loggedIn);
    EXPECT_EQ(Google::loginID, "token-ada");
    Google::LogOut();
    EXPECT_FALSE(Google::loggedIn);
    EXPECT_FALSE(Google::loginID);
    // One sign-out in total, and it belongs to the LogOut just made: CloudLogOut did not touch
    // Google.
    EXPECT_EQ(google.signOuts, 1);
}

TEST_F(SignInTest, NeitherTokenNorUserIdIsLogged) {
    SignIn();
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("token-ada"), std::string::npos) << line;
        // Only the start of the id is searched for, so a shortened id in the log would be found
        // too.
        EXPECT_EQ(line.find("uid-ada"), std::string::npos) << line;
    }
}

} // namespace
} // namespace dl::test
