// The local account stand-in for Google sign-in and the embedded identity service that trusts
// its tokens.
#include "services/LocalAccounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Clock.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "services/EmbeddedIdentity.h"
#include "support/TempDir.h"

namespace dl {
namespace {

// Runs the local account service and the identity service that verifies its tokens, using a real
// temporary folder and a clock the tests control. An account is created, a sign-in waits for a
// choice, and frames are stepped until the operation finishes; the ID token it yields then goes to
// an EmbeddedIdentity holding the service's public key. Opening a second service on the same
// folder stands for a restart of the game, and a second folder for another installation. Injected
// faults cover delays, failures and exceptions.
constexpr const char* kClient = "client-123.apps";
// 2025-03-06 15:00:00 UTC.
constexpr std::int64_t kNow = clock::kUnixEpochTicks + 1741273200LL * clock::kTicksPerSecond;

// The driver refers to the runtime, so the runtime must be declared before it.
class LocalAccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The source reads the member at each call, so a test moves time by assigning to now.
        clock::SetNowSource([this] { return now; });
    }
    // The installed lambda holds a pointer to this fixture, so it has to be removed before the
    // fixture goes away.
    void TearDown() override { clock::SetNowSource({}); }

    // An opened account service on `folder`, configured as the game configures it.
    static std::unique_ptr<LocalAccounts> Open(const std::string& folder) {
        auto accounts = std::make_unique<LocalAccounts>(folder);
        EXPECT_TRUE(accounts->Open());
        GoogleSignInConfiguration c;
        c.webClientId = kClient;
        c.requestEmail = true;
        c.requestIdToken = true;
        accounts->SetConfiguration(c);
        return accounts;
    }
    // Runs frames until `op` is done (at most 20).
    template <class T> const T& Await(Operation<T> op) {
        // The operation is stepped by hand because its result arrives with the frames; the limit
        // turns one that never finishes into a test failure instead of a hang.
        for (int i = 0; i < 20 && !op.IsDone(); ++i)
            driver.Step();
        EXPECT_TRUE(op.IsDone());
        // There is one such object for each result type, so the returned reference changes with
        // the next Await of the same type. Copy whatever must outlast that call.
        static T last;
        last = op.Result();
        return last;
    }
    // The audience is fixed to kClient here, whatever client id the account service is configured
    // with at the time.
    EmbeddedIdentity IdentityFor(const LocalAccounts& accounts) {
        return EmbeddedIdentity(accounts.PublicKey(), std::string(LocalAccounts::kIssuer), kClient);
    }

    test::TempDir dir;
    Runtime runtime;
    HeadlessDriver driver{runtime};
    LogCapture log;
    std::int64_t now = kNow;
};

TEST_F(LocalAccountsTest, KeyIsMadeOnceOwnerOnlyAndKeptAcrossStarts) {
    auto first = Open(dir.Path());
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("signing.key").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    auto second = Open(dir.Path());
    EXPECT_EQ(second->PublicKey(), first->PublicKey());
    // Loosened by hand: tightened again, and still the same key.
    ::chmod(dir.File("signing.key").c_str(), 0644);
    auto third = Open(dir.Path());
    ASSERT_EQ(::stat(dir.File("signing.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(third->PublicKey(), first->PublicKey());
    // No temporary key files are left behind.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"signing.key"}));
}

TEST_F(LocalAccountsTest, AKeyFileOfTheWrongSizeIsNotUsed) {
    // One byte short of the 32 a key file holds.
    test::WriteBytes(dir.File("signing.key"), std::vector<std::uint8_t>(31, 7));
    // Built directly, since the Open helper expects opening to succeed.
    LocalAccounts accounts(dir.Path());
    std::string error;
    EXPECT_FALSE(accounts.Open(&error));
    EXPECT_FALSE(error.empty());
    // A sign-in on a service that failed to open must still finish, with a failure, rather than
    // leave its caller waiting.
    const auto& r = Await(accounts.SignInSilently());
    EXPECT_FALSE(r.Succeeded());
}

TEST_F(LocalAccountsTest, PickedAccountSignsInAndIsRememberedForSilentSignIn) {
    auto accounts = Open(dir.Path());
    // Nobody has been chosen in this folder yet, so there is no account to sign in silently.
    EXPECT_FALSE(Await(accounts->SignInSilently()).Succeeded());
    const auto ada = accounts->CreateAccount("  Ada Lovelace ");
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->displayName, "Ada Lovelace");
    // The address comes from the trimmed name, in lower case with the inner space turned into a
    // dot.
    EXPECT_EQ(ada->email, "ada.lovelace@driftlane.local");

    auto op = accounts->SignIn();
    driver.Run(5);
    EXPECT_FALSE(op.IsDone()); // waits for the chooser
    EXPECT_TRUE(accounts->ChoicePending());
    // An unknown id is turned down without ending the sign-in: the next choice still completes it.
    EXPECT_FALSE(accounts->Choose("acct-unknown"));
    ASSERT_TRUE(accounts->Choose(ada->id));
    const auto& r = Await(op);
    ASSERT_TRUE(r.Succeeded());
    ASSERT_TRUE(r.user->idToken);
    cloudstore::IdTokenClaims claims;
    // The verifier wants Unix seconds, so the tick time is converted back: kNow becomes
    // 1741273200.
    ASSERT_EQ(cloudstore::VerifyIdToken(*r.user->idToken, accounts->PublicKey(),
                                        {kClient, LocalAccounts::kIssuer,
                                         (kNow - clock::kUnixEpochTicks) / clock::kTicksPerSecond},
                                        &claims),
              cloudstore::TokenError::None);
    EXPECT_EQ(claims.subject, ada->id);
    EXPECT_EQ(claims.name, "Ada Lovelace");
    EXPECT_EQ(claims.email, "ada.lovelace@driftlane.local");
    EXPECT_EQ(claims.expiresAt - claims.issuedAt, LocalAccounts::kTokenLifetimeSeconds);

    // A new start of the game signs in silently with the same account.
    auto again = Open(dir.Path());
    EXPECT_EQ(again->LastChosen(), ada->id);
    EXPECT_TRUE(Await(again->SignInSilently()).Succeeded());
    // Signing out forgets it, for this start and the next.
    again->SignOut();
    EXPECT_FALSE(Await(again->SignInSilently()).Succeeded());
    EXPECT_FALSE(Open(dir.Path())->LastChosen());
}

TEST_F(LocalAccountsTest, ClosingTheChooserOrStartingAgainCancelsTheWaitingSignIn) {
    auto accounts = Open(dir.Path());
    auto first = accounts->SignIn();
    // Only one sign-in can wait for the chooser. Starting the second cancels the first, and
    // CancelChoice then ends the second.
    auto second = accounts->SignIn();
    EXPECT_EQ(Await(first).outcome, SignInOutcome::Cancelled);
    accounts->CancelChoice();
    const auto& r = Await(second);
    EXPECT_EQ(r.outcome, SignInOutcome::Cancelled);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(accounts->ChoicePending());
}

TEST_F(LocalAccountsTest, NamesThatCannotBeAccountsAreRefused) {
    auto accounts = Open(dir.Path());
    ASSERT_TRUE(accounts->CreateAccount("Grace"));
    // "grace" is refused because it differs from the existing "Grace" only in case. The others are
    // blank, too long at 33 characters, hold a control character, or are not valid UTF-8.
    for (const std::string& name :
         {std::string(""), std::string("   "), std::string("grace"), std::string(33, 'x'),
          std::string("tab\x01name"), std::string("bad\xff utf8")}) {
        std::string error;
        EXPECT_FALSE(accounts->CreateAccount(name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // Still only Grace: a refused name leaves nothing in the list.
    EXPECT_EQ(accounts->Accounts().size(), 1u);
    // A name without Latin letters still gets a usable address.
    const auto other = accounts->CreateAccount("Ōno");
    ASSERT_TRUE(other);
    // The non-ASCII first letter is dropped and the rest is kept.
    EXPECT_EQ(other->email, "no@driftlane.local");
}

TEST_F(LocalAccountsTest, UnreadableAccountListIsKeptAsideNotOverwritten) {
    // Well-formed JSON whose id is a number, so it is the content that fails to load, not the
    // syntax.
    const std::string garbage = "{\"accounts\": [ {\"id\": 5} ]}";
    test::WriteBytes(dir.File("accounts.json"),
                     std::vector<std::uint8_t>(garbage.begin(), garbage.end()));
    auto accounts = Open(dir.Path());
    EXPECT_TRUE(accounts->Accounts().empty());
    EXPECT_TRUE(log.Contains("account list could not be read"));
    // Creating an account makes the service save a list again, which is when the unreadable one
    // could be lost.
    ASSERT_TRUE(accounts->CreateAccount("Ada"));
    int aside = 0;
    // rfind with position 0 matches only at the start of the name, so this counts entries with
    // that prefix whatever suffix follows.
    for (const auto& e : dir.Entries())
        aside += e.rfind("accounts.json.unreadable", 0) == 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(LocalAccountsTest, FaultsAreDelayedFailedErroredCancelledOrThrown) {
    auto accounts = Open(dir.Path());
    const auto ada = accounts->CreateAccount("Ada");
    accounts->faults.delayFrames = 3;
    auto op = accounts->SignIn();
    ASSERT_TRUE(accounts->Choose(ada->id));
    // A delay of 3 means three full frames pass with no result and the fourth delivers it.
    driver.Run(3);
    EXPECT_FALSE(op.IsDone());
    driver.Step();
    EXPECT_TRUE(op.IsDone());

    accounts->faults.delayFrames = 0;
    // An injected error still has the outcome Completed, so callers must test Succeeded() and not
    // the outcome alone.
    const std::pair<ServiceFaults::Kind, SignInOutcome> kinds[] = {
        {ServiceFaults::Kind::Failure, SignInOutcome::Failed},
        {ServiceFaults::Kind::Error, SignInOutcome::Completed},
        {ServiceFaults::Kind::Cancellation, SignInOutcome::Cancelled}};
    for (auto [kind, outcome] : kinds) {
        accounts->faults.kind = kind;
        // Ada was chosen above and is remembered, so a silent sign-in would succeed here without
        // the fault.
        const auto& r = Await(accounts->SignInSilently());
        EXPECT_EQ(r.outcome, outcome);
        EXPECT_FALSE(r.Succeeded());
    }
    accounts->faults.kind = ServiceFaults::Kind::ThrowOnStart;
    // The exception leaves the call itself, before there is any operation to wait for.
    EXPECT_THROW((void)accounts->SignIn(), std::exception);
}

// --- the embedded identity service ---

TEST_F(LocalAccountsTest, IdentityTurnsAVerifiedTokenIntoAStableUser) {
    auto accounts = Open(dir.Path());
    const auto ada = accounts->CreateAccount("Ada");
    auto identity = IdentityFor(*accounts);
    std::vector<std::optional<std::string>> seen;
    // Only this identity gets the callback, so the sign-in on the second installation adds nothing
    // to the list.
    identity.onUserChanged = [&](const std::optional<std::string>& id) { seen.push_back(id); };

    auto op = accounts->SignIn();
    accounts->Choose(ada->id);
    const std::string token = *Await(op).user->idToken;
    const auto& r = Await(identity.SignInWithCredential(GoogleCredential(token)));
    ASSERT_TRUE(r.Succeeded());
    EXPECT_EQ(r.user->userId.size(), 28u);
    EXPECT_EQ(r.user->email, "ada@driftlane.local");
    ASSERT_EQ(r.user->providerData.size(), 1u);
    EXPECT_EQ(r.user->providerData[0].displayName, "Ada");
    EXPECT_FALSE(r.user->providerData[0].photoUrl);
    // Copied, because r refers to storage that the next identity sign-in through Await overwrites.
    const std::string userId = r.user->userId;

    // The same name on another installation, with its own key, is the same player.
    test::TempDir elsewhere;
    auto other = Open(elsewhere.Path());
    EXPECT_NE(other->PublicKey(), accounts->PublicKey());
    // Written in lower case on purpose: the user id must depend neither on the case of the name
    // nor on the installation's key.
    const auto ada2 = other->CreateAccount("ada");
    auto op2 = other->SignIn();
    other->Choose(ada2->id);
    auto identity2 = IdentityFor(*other);
    const auto& r2 =
        Await(identity2.SignInWithCredential(GoogleCredential(*Await(op2).user->idToken)));
    ASSERT_TRUE(r2.Succeeded());
    EXPECT_EQ(r2.user->userId, userId);

    identity.SignOut();
    EXPECT_FALSE(identity.CurrentUser());
    // One call for signing in, and one without an id for signing out.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{userId, std::nullopt}));
    // Neither the token nor the whole user id reaches the log.
    for (const std::string& line : log.Lines()) {
        // Searching for the first 20 characters also catches a line that logged only the start of
        // the token.
        EXPECT_EQ(line.find(token.substr(0, 20)), std::string::npos) << line;
        EXPECT_EQ(line.find(userId), std::string::npos) << line;
    }
    EXPECT_TRUE(log.Contains("EmbeddedIdentity - signed in user " + userId.substr(0, 6)));
}

TEST_F(LocalAccountsTest, IdentityRefusesForeignWrongAudienceAndExpiredTokens) {
    auto accounts = Open(dir.Path());
    const auto ada = accounts->CreateAccount("Ada");
    // Signs in the first account of the given service for the given audience. The token is
    // returned by value, since the next Await reuses the storage it is read from.
    auto sign = [&](LocalAccounts& from, const std::string& audience) {
        from.Configuration().webClientId = audience;
        auto op = from.SignIn();
        from.Choose(from.Accounts().front().id);
        return *Await(op).user->idToken;
    };
    test::TempDir elsewhere;
    auto stranger = Open(elsewhere.Path());
    stranger->CreateAccount("Ada");
    (void)ada;

    struct Case {
        const char* what;
        std::string token;
        std::int64_t advanceSeconds;
        const char* reason;
    };
    // Initialisers run from top to bottom, so the third entry sets the client id back to kClient
    // after the second changed it. All tokens are signed at kNow, before the loop moves the clock.
    const Case cases[] = {
        {"another installation's key", sign(*stranger, kClient), 0, "bad signature"},
        {"another client id", sign(*accounts, "other-client"), 0, "wrong audience"},
        {"an hour old", sign(*accounts, kClient), LocalAccounts::kTokenLifetimeSeconds, "expired"},
        {"no token at all", "", 0, "malformed token"},
    };
    for (const Case& c : cases) {
        // A fresh identity for each case, so a user left from an earlier one cannot hide a wrong
        // result.
        auto identity = IdentityFor(*accounts);
        log.Clear();
        // Moving on by exactly the token's lifetime lands on the expiry second, which already
        // counts as expired.
        now = kNow + c.advanceSeconds * clock::kTicksPerSecond;
        const auto& r = Await(identity.SignInWithCredential(GoogleCredential(c.token)));
        now = kNow;
        EXPECT_FALSE(r.Succeeded()) << c.what;
        EXPECT_FALSE(identity.CurrentUser()) << c.what;
        EXPECT_EQ(log.Count(std::string("EmbeddedIdentity - sign-in refused: ") + c.reason), 1)
            << c.what;
    }
}

TEST_F(LocalAccountsTest, IdentityFaultsAndDependencyStatus) {
    auto accounts = Open(dir.Path());
    auto identity = IdentityFor(*accounts);
    EXPECT_EQ(Await(identity.CheckDependencies()).status, DependencyStatus::Available);
    identity.dependencyStatus = DependencyStatus::UnavailableUpdating;
    EXPECT_EQ(Await(identity.CheckDependencies()).status, DependencyStatus::UnavailableUpdating);
    // The injected failure decides the outcome even though a status is still set.
    identity.dependencyFaults.kind = ServiceFaults::Kind::Failure;
    EXPECT_EQ(Await(identity.CheckDependencies()).outcome, SignInOutcome::Failed);
    // Sign-in has its own faults, separate from those of the dependency check: here an error after
    // a delay of two frames.
    identity.signInFaults = {ServiceFaults::Kind::Error, 2};
    auto op = identity.SignInWithCredential(GoogleCredential("whatever"));
    driver.Run(2);
    EXPECT_FALSE(op.IsDone());
    const auto& r = Await(op);
    EXPECT_EQ(r.outcome, SignInOutcome::Completed);
    EXPECT_TRUE(r.error);
    identity.signInFaults = {ServiceFaults::Kind::ThrowOnStart, 0};
    EXPECT_THROW((void)identity.SignInWithCredential(GoogleCredential("x")), std::exception);
}

} // namespace
} // namespace dl
