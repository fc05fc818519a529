// The whole game in the terminal, played as a person plays it: on a pseudo-terminal of 80 x 24,
// with the arrow keys, Enter and Escape on the menus and nothing but the keys.
#include <gtest/gtest.h>

#include <regex>

#include "Child.h"
#include "GameProcess.h"
#include "support/TempDir.h"

namespace dl::test {
namespace {

constexpr const char* kDown = "\x1b[B";
constexpr const char* kEnter = "\r";
constexpr const char* kEscape = "\x1b";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kBackspace = "\x7f";

class TerminalMenus : public ::testing::Test {
protected:
    void Launch() {
        game = std::make_unique<Child>(
            std::vector<std::string>{Game(), "--seed", "1", "--data-dir", dir.File("data")},
            dir.Path(), ChildSetup{.terminal = true, .rows = 24, .columns = 80});
        ASSERT_TRUE(game->Started());
        ASSERT_TRUE(Shows("Main Menu")) << game->Output() << game->Errors();
        // The start-up cover takes the first keys; a person waits for the menu to be there.
        Settle();
    }
    // Waits for `text` in what the game draws from now on.
    bool Shows(const std::string& text, double seconds = 15) {
        const bool found = game->WaitFor(text, seconds, mark);
        if (found)
            mark = game->Output().find(text, mark) + text.size();
        return found;
    }
    // Types keys one at a time, as a person does: the game sees each in its own frame.
    void Type(std::initializer_list<const char*> keys) {
        for (const char* k : keys) {
            game->Type(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }
    // A screen is drawn as its change begins; the menu takes keys once it has settled.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
    void Quit() {
        game->Type("q");
        const Child::Ended end = game->Wait(20);
        EXPECT_TRUE(end.exited && end.status == 0) << game->Errors();
    }
    // A save holding `credits` of common currency, written before the game starts.
    void SaveWithCredits(int credits) {
        const std::string file = dir.File("data/data.bin");
        ASSERT_EQ(RunProcess({Game(), "--autopilot", "--fast", "--seconds", "1", "--data-dir",
                              dir.File("data")},
                             dir.Path())
                      .status,
                  0);
        const ProcessResult dump =
            RunProcess({SiblingProgram("driftlane-save"), "dump", file}, dir.Path());
        ASSERT_EQ(dump.status, 0) << dump.err;
        const std::string json =
            std::regex_replace(dump.out, std::regex("\"commonCurrency\":[0-9]+"),
                               "\"commonCurrency\":" + std::to_string(credits));
        ASSERT_EQ(
            RunProcess({SiblingProgram("driftlane-save"), "write", file}, dir.Path(), json).status,
            0);
    }

    TempDir dir;
    std::unique_ptr<Child> game;
    std::size_t mark = 0;
};

TEST_F(TerminalMenus, ArrowsAndEnterOpenTheShipMenuAndEscapeComesBack) {
    Launch();
    EXPECT_TRUE(Shows(">>[ START ]<<")) << "the main menu's default button is not selected";
    Type({kDown});
    EXPECT_TRUE(Shows(">>[ SHIPS & UPGRADES ]<<")) << game->Output();
    Type({kEnter});
    ASSERT_TRUE(Shows("Ship Menu")) << game->Output();
    EXPECT_TRUE(Shows("ENGINE")) << "the upgrade row's own label is missing";
    EXPECT_TRUE(Shows("[ BACK ]"));
    Settle();
    Type({kEscape});
    EXPECT_TRUE(Shows("Main Menu")) << game->Output();
    Quit();
}

TEST_F(TerminalMenus, AnUpgradeIsBoughtWithTheKeysAndSaved) {
    SaveWithCredits(1000);
    Launch();
    Type({kDown, kEnter});
    ASSERT_TRUE(Shows("Ship Menu"));
    // The hangar's SHIP DETAILS is selected; one down is the first row's UPGRADE.
    Settle();
    Type({kDown});
    ASSERT_TRUE(Shows(">>[ UPGRADE ]<<")) << game->Output();
    Type({kEnter});
    ASSERT_TRUE(Shows("Buy Upgrade Menu")) << game->Output();
    Settle();
    ASSERT_TRUE(Shows("BUY FOR 350 CREDITS"));
    Type({kDown});
    ASSERT_TRUE(Shows(">>[ BUY FOR 350 CREDITS ]<<")) << game->Output();
    Type({kEnter});
    // The dialog stays open on the next level; the wallet bar shows what is left.
    EXPECT_TRUE(Shows("CREDITS  650")) << game->Output();
    EXPECT_TRUE(Shows("LVL 2"));
    Quit();
    EXPECT_EQ(SavedMember(dir.File("data"), "commonCurrency", dir.Path()), "650");
    EXPECT_EQ(SavedMember(dir.File("data"), "baseSpeed", dir.Path()), "1");
}

TEST_F(TerminalMenus, TheRunShowsTheFamiliesAndTheDeadMenuItsPriceAndKeys) {
    Launch();
    Type({" "});
    // Every family has its glyph, and the legend says which.
    ASSERT_TRUE(Shows("PLAYING")) << game->Output();
    EXPECT_NE(game->Output().find("%:two-lane"), std::string::npos);
    EXPECT_NE(game->Output().find("~:moving"), std::string::npos);
    EXPECT_TRUE(Shows("~~~", 20)) << "no moving row was drawn as one";
    // Nobody steers: the ship is destroyed.
    ASSERT_TRUE(Shows("Dead Menu", 60)) << game->Output();
    EXPECT_TRUE(Shows("RESUME FOR 1 COINS"));
    EXPECT_TRUE(Shows("a resume costs 1 coins: not enough")) << game->Output();
    EXPECT_TRUE(Shows("x end the run"));
    Type({"r"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t afterResume = game->Output().size();
    EXPECT_EQ(game->Output().find("GO", mark), std::string::npos) << "r left the dead menu";
    Type({"x"});
    ASSERT_TRUE(Shows("Main Menu")) << game->Output();
    EXPECT_EQ(game->Output().find("hull", afterResume), std::string::npos)
        << "the menu after the run shows the dead run's hull";
    Quit();
}

TEST_F(TerminalMenus, TheAdCountsDownAndSkipsAndTheShareSheetCopiesOrCancels) {
    Launch();
    Type({" "});
    ASSERT_TRUE(Shows("Dead Menu", 60)) << game->Output();
    Settle();
    // Resume, end run, then the ad and the share buttons.
    Type({kDown, kDown});
    ASSERT_TRUE(Shows(">>[ WATCH AN AD")) << game->Output();
    Type({kEnter});
    ASSERT_TRUE(Shows("A REWARDED AD IS PLAYING")) << game->Output();
    EXPECT_TRUE(Shows("ends in "));
    EXPECT_TRUE(Shows("skip not offered yet"));
    Type({kEnter}); // refused: skipping is not offered yet
    EXPECT_TRUE(Shows(">>[ SKIP ]<<", 10)) << game->Output();
    EXPECT_EQ(game->Output().find("Dead Menu", mark), std::string::npos) << "Enter ended the ad";
    Type({kEnter});
    // Skipped: no reward, the run waits in the dead menu.
    ASSERT_TRUE(Shows("Dead Menu")) << game->Output();
    Settle();
    Type({kRight});
    ASSERT_TRUE(Shows(">>[ SHARE SCORE")) << game->Output();
    Type({kEnter});
    ASSERT_TRUE(Shows("SHARE YOUR SCORE")) << game->Output();
    EXPECT_TRUE(Shows("Beat my score: 0!"));
    Type({kEscape});
    ASSERT_TRUE(Shows("Dead Menu")) << "a cancelled share left the dead menu: " << game->Output();
    Settle();
    Type({kEnter});
    ASSERT_TRUE(Shows("SHARE YOUR SCORE")) << game->Output();
    Type({"c"});
    // Copied counts as shared: the banked earnings are paid again and the run ends.
    ASSERT_TRUE(Shows("Main Menu")) << game->Output();
    Quit();
    const std::string shared = SavedMember(dir.File("data"), "lastSharedTimeBinary", dir.Path());
    EXPECT_FALSE(shared.empty() || shared == "0") << "the share was not recorded: " << shared;
}

TEST_F(TerminalMenus, TheChooserTakesATypedNameAndCreatesTheAccount) {
    Launch();
    // ACCOUNT sits below QUIT on the main menu.
    Type({kDown, kDown, kDown, kDown, kDown, kEnter});
    ASSERT_TRUE(Shows(">>[ SIGN IN ]<<")) << game->Output();
    Type({kEnter});
    ASSERT_TRUE(Shows("type a name for a new account")) << game->Output();
    // Letters that are keys elsewhere (q quits, s slows down, x ends a run) type here.
    Type({"q", "u", "e", "e", "n", " ", "a", "d", "x", kBackspace});
    ASSERT_TRUE(Shows("Queen Ad")) << game->Output();
    Type({kEnter}); // CREATE is the chooser's default button (and q did not quit)
    EXPECT_TRUE(Shows("[ Queen Ad ]")) << "the new account is not listed: " << game->Output();
    Type({kEscape});
    ASSERT_TRUE(Shows("Account Menu")) << game->Output();
    Quit();
}

TEST_F(TerminalMenus, ACoinPackIsBoughtInTheCoinShopAndSaved) {
    Launch();
    Type({kDown, kDown, kEnter});
    ASSERT_TRUE(Shows("COIN SHOP")) << game->Output();
    // The price without the label's styling tags.
    ASSERT_TRUE(Shows(">>[ BUY FOR 0.99 ]<<")) << game->Output();
    Settle();
    Type({kEnter});
    EXPECT_TRUE(Shows("COINS  100")) << game->Output();
    Quit();
    EXPECT_EQ(SavedMember(dir.File("data"), "premiumCurrency", dir.Path()), "100");
}

} // namespace
} // namespace dl::test
