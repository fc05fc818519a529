// A player's journeys through the account, the rank list, the ad and the share, only through
// what a player touches, over the game's own services on this machine: local accounts made on
// the account chooser, the embedded identity, the embedded cloud database in a cloud folder
// that two data folders share, as two phones would share a hosted one.
#include <string>

#include "Journey.h"
#include "account/LoginHandler.h"
#include "core/ShipGlobals.h"
#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/Toggle.h"
#include "services/AdsSimulator.h"
#include "services/ShareSheetSimulator.h"
#include "social/RankListPlayerRow.h"
#include "social/RewardAdsButton.h"
#include "support/TempDir.h"

namespace dl {
namespace {

namespace N = MenuNames;
using G = Variables::Globals;

class OnlineJourneyTest : public JourneyTest {
protected:
    OnlineJourneyTest() { Restart(dataDir.Path()); }

    // The game started on `folder`, with the cloud folder every phone of the test shares.
    void Restart(const std::string& folder, std::uint64_t seed = 4) {
        LaunchOn(folder, cloud.Path(), seed);
        Wait(1.0f);
    }
    static std::string Text(const TextLabel* label) { return label->Text(); }
    static bool Shown(const SceneObject* o) { return o && o->ActiveInHierarchy(); }

    void OpenAccount() {
        ASSERT_TRUE(TapAndSettle(*s().mainMenu.account));
        ASSERT_EQ(MenuState(), N::AccountMenuState);
    }
    void BackToMainMenu() {
        ASSERT_TRUE(TapAndSettle(BackOf(MenuState())));
        ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    }
    const Button& BackOf(const std::string& state) {
        return state == N::RankListMenuState ? *s().rankList.back : *s().account.back;
    }
    // On the account screen: SIGN IN, then on the chooser the account `name` (typed and created
    // when this phone does not know it yet), picked.
    void SignInAs(const std::string& name) {
        const auto& c = s().accountChooser;
        ASSERT_TRUE(Tap(*s().account.signIn));
        ASSERT_TRUE(WaitForMenu(N::AccountChooserState));
        ASSERT_TRUE(Shown(c.panel));
        std::size_t slot = c.accounts.size();
        for (std::size_t i = 0; i < c.accounts.size(); ++i)
            if (Shown(&c.accounts[i]->Owner()) && Text(c.accountNames[i]) == name)
                slot = i;
        if (slot == c.accounts.size()) {
            for (char letter : name)
                ASSERT_TRUE(Tap(*c.keys[static_cast<std::size_t>((letter | 0x20) - 'a')]));
            ASSERT_EQ(Text(c.name), name);
            ASSERT_TRUE(Tap(*c.create));
            ASSERT_TRUE(Shown(&c.accounts[0]->Owner())) << Text(c.message);
            slot = 0;
            ASSERT_EQ(Text(c.accountNames[0]), name);
        }
        ASSERT_TRUE(Tap(*c.accounts[slot]));
        ASSERT_TRUE(WaitForMenu(N::AccountMenuState));
        ASSERT_TRUE(WaitFor([&] { return Shown(s().account.signedIn); }, 3));
        EXPECT_EQ(Text(s().account.username), name);
        EXPECT_FALSE(Shown(s().account.signedOut));
    }

    test::TempDir cloud;
    test::TempDir otherPhone;
};

// Issue: sign in, auto-sync at a death, sign out; then a phone with nothing on it signs in to
// the same account and gets the save back.
TEST_F(OnlineJourneyTest, AnAccountMadeOnOnePhoneBringsItsSaveToAnother) {
    OpenAccount();
    EXPECT_EQ(Text(s().account.username), "No Account");
    EXPECT_TRUE(Shown(s().account.signedOut));
    SignInAs("Ada");
    // The cloud had nothing: the first sync uploaded this phone's save.
    ASSERT_TRUE(WaitFor([&] { return Shown(s().account.autoSyncOk); }, 3));
    BackToMainMenu();

    BankAndDie(); // the death saves, and the save syncs
    const std::int64_t banked = G::commonCurrency;
    const std::int64_t coins = G::premiumCurrency;
    ASSERT_GT(banked, 0);
    ASSERT_TRUE(TapAndSettle(*s().dead.stop));
    ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    OpenAccount();
    EXPECT_EQ(Text(s().account.cloudCredits), std::to_string(banked))
        << "the death did not reach the cloud";
    EXPECT_EQ(Text(s().account.localCredits), std::to_string(banked));
    EXPECT_TRUE(Shown(s().account.synced) || !Shown(s().account.syncFailed));

    // The player id shows on the fifth tap.
    for (int tap = 0; tap < 4; ++tap)
        ASSERT_TRUE(Tap(*s().account.playerId));
    EXPECT_FALSE(Shown(&s().account.userId->Owner()));
    ASSERT_TRUE(Tap(*s().account.playerId));
    EXPECT_TRUE(Shown(&s().account.userId->Owner()));
    EXPECT_EQ(Text(s().account.userId).rfind("User ID: ", 0), 0u);

    ASSERT_TRUE(TapAndSettle(*s().account.signOut));
    EXPECT_EQ(Text(s().account.username), "No Account");
    EXPECT_TRUE(Shown(s().account.signedOut));

    // Another phone: an empty data folder, the same cloud.
    Restart(otherPhone.Path(), 5);
    ASSERT_EQ(G::commonCurrency, 0);
    OpenAccount();
    EXPECT_FALSE(Shown(s().account.signedIn)); // nothing to sign in silently with here
    SignInAs("Ada");
    // Two lineages: the game leaves the choice to the player, who takes the cloud's.
    ASSERT_TRUE(WaitFor([&] { return Shown(s().account.autoSyncNotOk); }, 3));
    EXPECT_EQ(G::commonCurrency, 0);
    ASSERT_TRUE(Tap(*s().account.download));
    ASSERT_TRUE(WaitFor([&] { return G::commonCurrency == banked; }, 3));
    Wait(0.5f);
    EXPECT_EQ(G::premiumCurrency, coins);
    BackToMainMenu(); // the panels fill as the screen opens
    OpenAccount();
    EXPECT_EQ(Text(s().account.localCredits), std::to_string(banked));
    EXPECT_EQ(Saved().commonCurrency, banked); // and kept on this phone

    // The next start on this phone signs in by itself and keeps what it has.
    Restart(otherPhone.Path(), 6);
    EXPECT_EQ(G::commonCurrency, banked);
    OpenAccount();
    EXPECT_TRUE(WaitFor([&] { return Shown(s().account.signedIn); }, 3));
    EXPECT_EQ(Text(s().account.username), "Ada");
}

TEST_F(OnlineJourneyTest, TheRankListShowsTheOwnRowInBothRangesAndBothOrders) {
    // Another player on the board first, from another phone.
    Restart(otherPhone.Path(), 5);
    OpenAccount();
    SignInAs("Bob");
    BackToMainMenu();
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.rankList));
    ASSERT_TRUE(WaitFor([&] { return Shown(&s().rankList.submit->Owner()); }, 3));
    ASSERT_TRUE(TapAndSettle(*s().rankList.submit));

    Restart(dataDir.Path());
    ASSERT_TRUE(TapAndSettle(*s().mainMenu.rankList));
    EXPECT_TRUE(Shown(s().rankList.signedOut)); // nobody signed in yet
    EXPECT_FALSE(Shown(s().rankList.signedIn));
    BackToMainMenu();
    OpenAccount();
    SignInAs("Ada");
    BackToMainMenu();
    BankAndDie();
    const std::int64_t best = G::highscore;
    ASSERT_GT(best, 0);
    ASSERT_TRUE(TapAndSettle(*s().dead.stop));
    ASSERT_TRUE(WaitForMenu(N::MainMenuState));

    ASSERT_TRUE(TapAndSettle(*s().mainMenu.rankList));
    const scene::RankListScreen& r = s().rankList;
    EXPECT_EQ(Text(r.yourScore), std::to_string(best));
    ASSERT_TRUE(WaitFor([&] { return Shown(r.synced); }, 3));
    EXPECT_EQ(Text(r.submitText), "SUBMIT SCORE");
    ASSERT_TRUE(TapAndSettle(*r.submit));
    ASSERT_TRUE(WaitFor([&] { return Shown(r.synced) && !Shown(&r.submit->Owner()); }, 3));

    // What the list shows: rows in order, the names, and which one is highlighted.
    struct Board {
        std::vector<std::string> names;
        int highlighted = -1;
        int highlights = 0;
    };
    const auto read = [&] {
        Board out;
        for (const SceneObject* row : r.rows->Children()) {
            if (row->IsDestroyPending())
                continue;
            const auto* cells = row->GetComponent<RankListPlayerRow>();
            if (cells->Highlighted()) {
                out.highlighted = static_cast<int>(out.names.size());
                ++out.highlights;
            }
            out.names.push_back(cells->nameText->Text());
        }
        return out;
    };
    // Each combination of range and order, as the arrows and the toggles reach it.
    struct Step {
        const char* what;
        const Component* control;
        const char* range;
    };
    const Step steps[] = {
        {"global by score", nullptr, "GLOBAL"},
        {"similar by score", r.rangeNext, "SIMILAR RANKING"},
        {"similar by performance", r.byPerformance, "SIMILAR RANKING"},
        {"global by performance", r.rangeBack, "GLOBAL"},
        {"global by score again", r.byScore, "GLOBAL"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.control) {
            ASSERT_TRUE(Tap(*step.control));
        }
        Wait(0.1f);
        ASSERT_TRUE(WaitFor([&] { return Shown(r.synced); }, 3));
        EXPECT_EQ(Text(r.range), step.range);
        const Board list = read();
        ASSERT_EQ(list.names.size(), 2u);
        EXPECT_EQ(list.highlights, 1);
        ASSERT_GE(list.highlighted, 0);
        EXPECT_EQ(list.names[static_cast<std::size_t>(list.highlighted)], "Ada");
        // Ada banked a score; Bob never flew: she leads by score. Performance is the best
        // speed multiplier, which Bob has none of either.
        EXPECT_EQ(list.names.front(), "Ada");
    }
    EXPECT_TRUE(r.byScore->IsOn());
    EXPECT_FALSE(r.byPerformance->IsOn());
}

TEST_F(OnlineJourneyTest, AWatchedAdPaysTheBankOnceMoreAndASkippedOneNothing) {
    // The ads service is up and the unit loaded before the first death.
    BankAndDie();
    ASSERT_TRUE(WaitFor([&] { return s().dead.adButton->init; }, 3));
    ASSERT_TRUE(
        WaitFor([&] { return services().Ads().IsLoaded(s().dead.adButton->_adUnitId); }, 3));
    const std::int64_t common = G::commonCurrency, premium = G::premiumCurrency;
    const std::int64_t runScore = ShipGlobals::runScore, runPremium = ShipGlobals::runPremium;
    ASSERT_TRUE(Tap(*s().dead.ad));
    ASSERT_TRUE(WaitFor([&] { return services().Ads().CurrentShowing().has_value(); }, 1));
    // Watched to the end: the bank once more, and home.
    ASSERT_TRUE(WaitFor([&] { return !services().Ads().CurrentShowing(); }, 30));
    ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    EXPECT_EQ(G::commonCurrency, common + runScore);
    EXPECT_EQ(G::premiumCurrency, premium + runPremium);
    EXPECT_EQ(Saved().commonCurrency, common + runScore);

    // The next ad is skipped once it may be: nothing paid, still in the dead menu.
    BankAndDie();
    ASSERT_TRUE(
        WaitFor([&] { return services().Ads().IsLoaded(s().dead.adButton->_adUnitId); }, 3));
    const std::int64_t before = G::commonCurrency;
    ASSERT_TRUE(Tap(*s().dead.ad));
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto& showing = services().Ads().CurrentShowing();
            return showing && showing->skipAvailable;
        },
        10));
    ASSERT_TRUE(services().Ads().Skip());
    Wait(0.5f);
    EXPECT_EQ(G::commonCurrency, before);
    EXPECT_EQ(MenuState(), N::DeadMenuState);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Dead);
}

TEST_F(OnlineJourneyTest, ASharePaysOnceADay) {
    BankAndDie();
    EXPECT_TRUE(s().dead.share->interactable); // never shared
    const std::int64_t common = G::commonCurrency;
    const std::int64_t runScore = ShipGlobals::runScore;
    ASSERT_TRUE(Tap(*s().dead.share));
    ShareSheetSimulator& sheet = services().ShareSheet();
    ASSERT_TRUE(WaitFor([&] { return sheet.IsOpen(); }, 1));
    EXPECT_EQ(sheet.OpenText().rfind("Beat my score: " + std::to_string(G::highscore) + "! ", 0),
              0u);
    sheet.CopyToClipboard(); // the window's "copy to clipboard": shared
    ASSERT_TRUE(WaitForMenu(N::MainMenuState));
    EXPECT_EQ(G::commonCurrency, common + runScore);

    // The same day: the button is off and pays nothing.
    BankAndDie();
    const std::int64_t before = G::commonCurrency;
    EXPECT_FALSE(s().dead.share->interactable);
    Tap(*s().dead.share);
    Wait(0.5f);
    EXPECT_FALSE(sheet.IsOpen());
    EXPECT_EQ(G::commonCurrency, before);
    EXPECT_EQ(MenuState(), N::DeadMenuState);
}

} // namespace
} // namespace dl
