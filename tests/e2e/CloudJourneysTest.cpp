// Two phones against a driftlane-cloud service of the test's own on loopback, only through
// what a player touches: the cloud account screen signs up and signs in, a run on one phone
// reaches the other by the account screen's DOWNLOAD, and both players meet on the rank list.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Journey.h"
#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "scene/CloudKeyboard.h"
#include "server/CloudProcess.h"
#include "social/RankListPlayerRow.h"
#include "support/TempDir.h"

namespace dl {
namespace {

namespace N = MenuNames;
using G = Variables::Globals;
using Page = scene::CloudKeyboard::Page;

class CloudJourneyTest : public JourneyTest {
protected:
    void SetUp() override {
        ASSERT_NE(service.Port(), 0) << "the cloud service did not start";
        url = "http://127.0.0.1:" + std::to_string(service.Port());
    }

    // The game started on `folder`, its settings naming the service.
    void StartPhone(const std::string& folder, std::uint64_t seed) {
        std::ofstream(folder + "/settings.json") << "{\"cloudUrl\": \"" << url << "\"}\n";
        LaunchOn(folder, "", seed);
        Wait(1.0f);
    }
    static bool Shown(const SceneObject* o) { return o && o->ActiveInHierarchy(); }
    // Steps frames, in wall-clock time, while the service answers.
    template <class F> bool Settle(F done, double seconds = 15) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    const scene::CloudAccountScreen& cloud() { return s().cloudAccount; }
    // Taps `text` on the screen's keyboard, turning to the page that has each character.
    void TypeOnScreen(std::string_view text) {
        for (char ch : text) {
            if (ch == ' ') {
                ASSERT_TRUE(Tap(*cloud().space));
                continue;
            }
            bool found = false;
            for (auto [page, key] :
                 {std::pair{Page::Lower, cloud().lower}, std::pair{Page::Upper, cloud().upper},
                  std::pair{Page::Signs, cloud().signs}}) {
                const auto at = scene::CloudKeyboard::PageKeys(page).find(ch);
                if (at == std::string_view::npos)
                    continue;
                if (cloud().keyboard->CurrentPage() != page) {
                    ASSERT_TRUE(Tap(*key));
                }
                ASSERT_TRUE(Tap(*cloud().keys[at]));
                found = true;
                break;
            }
            ASSERT_TRUE(found) << ch;
        }
    }
    // Main menu -> ACCOUNT -> SIGN IN: the cloud account screen.
    void OpenCloudAccount() {
        ASSERT_TRUE(TapAndSettle(*s().mainMenu.account));
        ASSERT_EQ(MenuState(), N::AccountMenuState);
        ASSERT_TRUE(Tap(*s().account.signIn));
        ASSERT_TRUE(WaitForMenu(N::CloudAccountState));
        ASSERT_TRUE(Shown(cloud().panel));
    }
    // On the cloud account screen: the fields typed, then `button`; back on the account screen
    // signed in as `name`.
    void Submit(const std::string& email, const std::string& password, const std::string& name,
                const Button& button) {
        ASSERT_TRUE(Tap(*cloud().email));
        TypeOnScreen(email);
        ASSERT_TRUE(Tap(*cloud().password));
        TypeOnScreen(password);
        if (&button == cloud().create) {
            ASSERT_TRUE(Tap(*cloud().name));
            TypeOnScreen(name);
        }
        ASSERT_TRUE(Tap(button));
        ASSERT_TRUE(Settle([&] { return MenuState() == N::AccountMenuState; }))
            << Text(cloud().message);
        ASSERT_TRUE(Settle([&] { return Shown(s().account.signedIn); }));
        EXPECT_EQ(Text(s().account.username), name);
    }
    void BackToMainMenu() {
        ASSERT_TRUE(TapAndSettle(MenuState() == N::RankListMenuState ? *s().rankList.back
                                                                     : *s().account.back));
        ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    }
    // Main menu -> RANK LIST -> SUBMIT SCORE; the names on the board, best first.
    std::vector<std::string> SubmitAndReadBoard() {
        std::vector<std::string> names;
        const scene::RankListScreen& r = s().rankList;
        EXPECT_TRUE(TapAndSettle(*s().mainMenu.rankList));
        // The submit button shows once the own entry is read, when the board lacks the best.
        if (Settle([&] { return Shown(&r.submit->Owner()); }, 5)) {
            EXPECT_TRUE(Tap(*r.submit));
            EXPECT_TRUE(Settle([&] { return Shown(r.synced) && !Shown(&r.submit->Owner()); }));
        }
        Settle([&] { return r.rows->ChildCount() >= 2; }, 3);
        for (const SceneObject* row : r.rows->Children())
            if (!row->IsDestroyPending())
                names.push_back(row->GetComponent<RankListPlayerRow>()->nameText->Text());
        return names;
    }

    test::TempDir store, phone1, phone2;
    server::CloudProcess service{store.Path(), {"--web-client-id", "<your client id here>"}};
    std::string url;
};

TEST_F(CloudJourneyTest, TwoPhonesOneAccountOneRankList) {
    // Bob makes his account on the second phone and puts his (empty) score on the board.
    StartPhone(phone2.Path(), 5);
    OpenCloudAccount();
    Submit("bob@example.com", "Bob's 2nd pass", "Bob", *cloud().create);
    BackToMainMenu();
    EXPECT_EQ(SubmitAndReadBoard(), std::vector<std::string>{"Bob"});
    BackToMainMenu();

    // Ada makes hers on the first phone, flies a run that banks; the death syncs it up.
    StartPhone(phone1.Path(), 4);
    OpenCloudAccount();
    Submit("ada@example.com", "Ada's Pass 42", "Ada", *cloud().create);
    ASSERT_TRUE(Settle([&] { return Shown(s().account.autoSyncOk); }));
    BackToMainMenu();
    const std::string uploaded = "FirebaseStorageService - Upload User Data - DONE";
    const int uploads = log.Count(uploaded);
    BankAndDie();
    const std::int64_t banked = G::commonCurrency;
    ASSERT_GT(banked, 0);
    ASSERT_TRUE(Settle([&] { return log.Count(uploaded) > uploads; }))
        << "the death did not reach the cloud";
    ASSERT_TRUE(TapAndSettle(*s().dead.stop));
    ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    EXPECT_EQ(SubmitAndReadBoard(), (std::vector<std::string>{"Ada", "Bob"}));
    BackToMainMenu();

    // On the second phone, started again, Ada signs in: a wrong password first, which the
    // screen reports and keeps her on it.
    StartPhone(phone2.Path(), 6);
    OpenCloudAccount();
    ASSERT_TRUE(Tap(*cloud().email));
    TypeOnScreen("ada@example.com");
    ASSERT_TRUE(Tap(*cloud().password));
    TypeOnScreen("Ada's Pass 24");
    ASSERT_TRUE(Tap(*cloud().signIn));
    ASSERT_TRUE(Settle([&] { return Text(cloud().message) == "wrong e-mail or password"; }))
        << Text(cloud().message);
    EXPECT_EQ(MenuState(), N::CloudAccountState);
    ASSERT_TRUE(Tap(*cloud().erase));
    ASSERT_TRUE(Tap(*cloud().erase));
    TypeOnScreen("42");
    ASSERT_TRUE(Tap(*cloud().signIn));
    ASSERT_TRUE(Settle([&] { return MenuState() == N::AccountMenuState; }))
        << Text(cloud().message);
    ASSERT_TRUE(Settle([&] { return Shown(s().account.signedIn); }));
    EXPECT_EQ(Text(s().account.username), "Ada");

    // Bob's save here and Ada's in the cloud are two lineages: she takes the cloud's.
    ASSERT_TRUE(Settle([&] { return Shown(s().account.autoSyncNotOk); }));
    EXPECT_NE(G::commonCurrency, banked);
    ASSERT_TRUE(Tap(*s().account.download));
    ASSERT_TRUE(Settle([&] { return G::commonCurrency == banked; }));
    Wait(0.5f);
    EXPECT_EQ(Saved().commonCurrency, banked);
    BackToMainMenu();
    EXPECT_EQ(SubmitAndReadBoard(), (std::vector<std::string>{"Ada", "Bob"}));

    // Nothing the players typed is in the game's log.
    for (const std::string& line : log.Lines())
        for (const char* secret : {"Ada's Pass", "Bob's 2nd"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
} // namespace dl
