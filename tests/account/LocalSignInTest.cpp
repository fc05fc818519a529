// The whole sign-in on this machine's own services: an account made and picked on the chooser,
// a signed token verified by the identity service, the automatic sync; then a second
// installation signs in to the same account and gets the save back.
#include "AccountFixture.h"

#include "account/AccountChooser.h"
#include "services/EmbeddedIdentity.h"
#include "services/LocalAccounts.h"

namespace dl::test {
namespace {

using G = Variables::Globals;
constexpr const char* kClient = "client-e2e.apps";

class LocalSignInTest : public AccountTest {
protected:
    static LocalAccounts& Opened(LocalAccounts& accounts) {
        EXPECT_TRUE(accounts.Open());
        return accounts;
    }
    // One installation: its own data folder, accounts, identity service and scene.
    struct Installation {
        LocalAccounts accounts;
        EmbeddedIdentity identity;
        explicit Installation(const std::string& folder)
            : accounts(folder),
              identity(Opened(accounts).PublicKey(), std::string(LocalAccounts::kIssuer), kClient) {
            GoogleSignIn::SetCurrent(&accounts);
            AccountPicker::SetCurrent(&accounts);
            IdentityService::SetCurrent(&identity);
        }
    };

    AccountChooser& BuildChooser() {
        SceneObject& root = runtime.CreateObject("Chooser");
        AccountChooser* c = nullptr;
        {
            Runtime::Construction block(runtime);
            SceneObject& signIn = runtime.CreateObject("SignIn", &root);
            signIn.AddComponent<CloudSaveSignIn>().webClientId = kClient;
            c = &root.AddComponent<AccountChooser>();
            SceneObject& panel = runtime.CreateObject("panel", &root);
            c->chooserGO = &panel;
            for (int i = 0; i < 3; ++i) {
                SceneObject& slot = runtime.CreateObject("slot", &panel);
                c->accountButtons.emplace_back(slot.AddComponent<Button>());
                c->accountLabels.emplace_back(slot.AddComponent<TextLabel>());
            }
            c->nameText = &runtime.CreateObject("name", &panel).AddComponent<TextLabel>();
            c->createButton = &runtime.CreateObject("create", &panel).AddComponent<Button>();
            c->cancelButton = &runtime.CreateObject("cancel", &panel).AddComponent<Button>();
            c->messageText = &runtime.CreateObject("message", &panel).AddComponent<TextLabel>();
        }
        return *c;
    }
    // Signs in through the screen's button and the chooser, creating `name` if it is not listed.
    void SignInAs(LoginHandler& h, AccountChooser& chooser, const std::string& name) {
        h.LogINGoogle();
        driver.Run(2);
        ASSERT_TRUE(chooser.chooserGO->ActiveInHierarchy());
        if (chooser.accountLabels[0]->Text() != name) {
            chooser.nameText->SetText(name);
            ASSERT_TRUE(chooser.createButton->Press());
        }
        EXPECT_EQ(chooser.accountLabels[0]->Text(), name);
        ASSERT_TRUE(chooser.accountButtons[0]->Press());
        driver.Run(40);
        EXPECT_FALSE(chooser.chooserGO->ActiveInHierarchy());
    }
};

TEST_F(LocalSignInTest, SignInSyncSignOutAndGetTheSaveBackElsewhere) {
    auto first = std::make_unique<Installation>(dir.File("phone"));
    AccountChooser& chooser = BuildChooser();
    LoginHandler& h = BuildScreen();
    driver.Run(5);
    ASSERT_FALSE(LoginHandler::userIsLoggedIn); // nobody to sign in silently yet

    // A name that cannot be an account says why and changes nothing.
    h.LogINGoogle();
    driver.Run(2);
    chooser.nameText->SetText("   ");
    chooser.createButton->Press();
    EXPECT_EQ(chooser.messageText->Text(), "the name is empty");
    EXPECT_FALSE(chooser.accountButtons[0]->Owner().ActiveSelf());
    chooser.cancelButton->Press();
    driver.Run(10);
    EXPECT_EQ(SyncMark(h), "failed");
    EXPECT_TRUE(log.Contains("Google LogIn Failed"));

    SignInAs(h, chooser, "Ada");
    ASSERT_TRUE(LoginHandler::userIsLoggedIn);
    const std::string uid = *CloudSaveSignIn::userID;
    EXPECT_EQ(Text(h.usernameText), "Ada");
    // The first sync found no cloud save and uploaded this one.
    EXPECT_EQ(db.tree["saves"][uid]["commonCurrency"], 1200);
    EXPECT_EQ(db.tree["saves"][uid]["saveID"], "local-lineage");

    // A run ends: the save request syncs it up.
    G::commonCurrency = 2500;
    now += 60 * kSecond;
    Variables::SaveData(true);
    driver.Run(40);
    EXPECT_EQ(db.tree["saves"][uid]["commonCurrency"], 2500);
    h.LogOUT();
    EXPECT_FALSE(CloudSaveSignIn::userID);

    // Another installation: an empty data folder, the same cloud, the same account name.
    runtime.DestroyImmediate(h.Owner());
    runtime.DestroyImmediate(chooser.Owner());
    first.reset();
    Variables::Globals::Reset();
    G::playerDataVersion = 4;
    G::saveID = "tablet-lineage";
    G::shipList = Variables::ResetShipList();
    G::lastLocalSaveTime = Timestamp::Never();
    LoginHandler::Reset();
    auto second = std::make_unique<Installation>(dir.File("tablet"));
    AccountChooser& chooser2 = BuildChooser();
    LoginHandler& h2 = BuildScreen();
    driver.Run(5);
    SignInAs(h2, chooser2, "ada");
    ASSERT_EQ(CloudSaveSignIn::userID, uid);
    // Another lineage in the cloud: the player chooses. Downloading brings the save back.
    EXPECT_FALSE(LoginHandler::cloudAutoSyncOK);
    h2.DownloadSave();
    driver.Run(20);
    EXPECT_EQ(G::commonCurrency, 2500);
    EXPECT_EQ(SyncMark(h2), "done");
    EXPECT_EQ(db.tree["saves"][uid]["saveID"], "tablet-lineage");
    // No line of the whole story holds the user id or a token.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find(uid), std::string::npos) << line;
        EXPECT_EQ(line.find("eyJ"), std::string::npos) << line;
    }
}

TEST_F(LocalSignInTest, TheLastAccountSignsInSilentlyAtTheNextStart) {
    {
        Installation install(dir.File("phone"));
        install.accounts.CreateAccount("Grace");
        auto op = install.accounts.SignIn();
        install.accounts.Choose(install.accounts.Accounts()[0].id);
        driver.Run(2);
        ASSERT_TRUE(op.IsDone());
    }
    Installation again(dir.File("phone"));
    BuildChooser();
    LoginHandler& h = BuildScreen();
    driver.Run(30);
    EXPECT_TRUE(LoginHandler::userIsLoggedIn);
    EXPECT_EQ(Text(h.usernameText), "Grace");
}

} // namespace
} // namespace dl::test
