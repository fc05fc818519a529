// The main scene as built: the start-up order, the menu graph, and the layout of every screen.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/MenuNames.h"
#include "core/UpdateManager.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/TextLabel.h"
#include "presentation/DefaultSelectedButton.h"
#include "presentation/UIDriver.h"
#include "progression/Variables.h"
#include "scene/CloudKeyboard.h"
#include "scene/MenuGraph.h"
#include "scene/ScreenSwitcher.h"
#include "scene/VerticalList.h"
#include "social/Leaderboard.h"
#include "social/RankList.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

namespace N = MenuNames;
using test::MainSceneTest;

TEST_F(MainSceneTest, StartsWithThePlayerStateFirstTheCoverUpAndTheMainMenuShowing) {
    const auto& roots = rt().Roots();
    ASSERT_FALSE(roots.empty());
    // The save is read when the player state wakes, so that object has to stand ahead of the other
    // roots. The message about the missing file is already in the log before this test runs a
    // frame.
    EXPECT_EQ(roots.front()->Name(), "Variables");
    EXPECT_TRUE(rt().FindObject("UpdateManager")->SurvivesSceneChange());
    EXPECT_TRUE(log.Contains("File NOT Found")); // loaded as it woke: a new player
    // Three frames are too few for the cover to lift, so both the cover and the refused tap can be
    // seen here; the wait that follows is long enough for it to go.
    driver().Run(3);
    EXPECT_TRUE(s().cover->ActiveSelf());         // the cover hides the first frames
    EXPECT_FALSE(s().events->Click({540, 1080})); // and takes the taps meant for them
    Wait(1.0f);
    EXPECT_FALSE(s().cover->ActiveSelf());
    EXPECT_EQ(MenuState(), N::MainMenuState);
    EXPECT_EQ(GameFlow::CurrentRunState(), RunState::Menu);
    EXPECT_TRUE(s().mainMenu.root->ActiveInHierarchy());
    EXPECT_FALSE(s().inRun.root->ActiveInHierarchy());
    EXPECT_EQ(s().events->Selected(), &s().mainMenu.start->Owner()); // for keys and gamepads
    EXPECT_GT(s().run.tiles->ChildCount(), 3u); // the track streams behind the menu
    EXPECT_EQ(s().mainMenu.version->Text().front(), 'v');

    // A scene change keeps only what survives it.
    rt().ChangeScene();
    // From here objects are looked up by name: s() still refers to the scene that has just been
    // left.
    EXPECT_NE(rt().FindObject("UpdateManager"), nullptr);
    EXPECT_EQ(rt().FindObject("Canvas"), nullptr);
}

// Every name the game's components fire or read must exist on the machines.
TEST(MenuGraphTest, DefinesEveryNameTheGameUses) {
    // The names are plain strings, so the compiler cannot notice one that the graph lacks.
    // Comparing them here turns such a slip into a failure that prints the name.
    auto graph = scene::MenuGraph();
    const auto has = [&](std::string_view t) {
        return std::find(graph->triggers.begin(), graph->triggers.end(), t) !=
               graph->triggers.end();
    };
    for (auto t : {N::InGame, N::PauseMenu, N::ResumeGame, N::DeadMenu, N::MainMenu, N::Back,
                   N::BuyShipMenuOpen, N::BuyShipMenuClose, N::BuyUpgradeMenuOpen,
                   N::BuyUpgradeMenuClose, N::SellUpgradeMenuOpen, N::SellUpgradeMenuClose,
                   N::BuyPremiumMenu, N::ShipMenuOpen, N::PremiumMenuOpen, N::SettingsMenuOpen})
        EXPECT_TRUE(has(t)) << t;
    const auto& states = graph->layers[0].states;
    for (auto st :
         {N::MainMenuState, N::InGameState, N::PauseMenuState, N::ResumeGameState, N::DeadMenuState,
          N::ShipMenuState, N::BuyShipMenuState, N::BuyUpgradeMenuState, N::SellUpgradeMenuState,
          N::PremiumMenuState, N::PremiumMenuFromShipState, N::SettingsMenuState})
        EXPECT_NE(std::find(states.begin(), states.end(), st), states.end()) << st;
    // The currencies run on a layer of their own, so their states are not found among the menu
    // states of layer 0.
    const auto& currencies = graph->layers[N::CurrenciesLayer].states;
    EXPECT_NE(std::find(currencies.begin(), currencies.end(), N::CurrenciesCheckpointState),
              currencies.end());
    // The ship slots have a separate machine. Just its first bool is looked at, so FlyDown must
    // stay at the front of that list.
    EXPECT_EQ(scene::ShipSlotGraph()->bools.front().first, N::FlyDown);
}

// One machine serves all the cases, and Play puts it straight into the starting state, so no case
// depends on where the last one ended. Cases with the same state on both sides are the stray
// Backs: the state must not change, and the trigger must be used up all the same, or it would fire
// later in a state that does listen for it.
TEST(MenuGraphTest, EachTriggerLeadsWhereThePlayerExpectsAndAStrayBackNeverWaits) {
    struct Case {
        std::string_view from, trigger, to;
    };
    // The premium shop has a state for each way in, because the state alone decides where Back
    // leads. From the main menu it is PremiumMenuState and Back returns there; from a purchase
    // menu it is PremiumMenuFromShipState and Back returns to the ship menu.
    const Case cases[] = {
        {N::MainMenuState, N::ShipMenuOpen, N::ShipMenuState},
        {N::ShipMenuState, N::Back, N::MainMenuState},
        {N::MainMenuState, N::SettingsMenuOpen, N::SettingsMenuState},
        {N::SettingsMenuState, N::Back, N::MainMenuState},
        {N::MainMenuState, N::PremiumMenuOpen, N::PremiumMenuState},
        {N::PremiumMenuState, N::Back, N::MainMenuState},
        {N::ShipMenuState, N::BuyUpgradeMenuOpen, N::BuyUpgradeMenuState},
        {N::BuyUpgradeMenuState, N::BuyUpgradeMenuClose, N::ShipMenuState},
        {N::BuyUpgradeMenuState, N::BuyPremiumMenu, N::PremiumMenuFromShipState},
        {N::PremiumMenuFromShipState, N::Back, N::ShipMenuState},
        {N::ShipMenuState, N::SellUpgradeMenuOpen, N::SellUpgradeMenuState},
        {N::SellUpgradeMenuState, N::Back, N::ShipMenuState},
        {N::ShipMenuState, N::BuyShipMenuOpen, N::BuyShipMenuState},
        {N::BuyShipMenuState, N::BuyPremiumMenu, N::PremiumMenuFromShipState},
        {N::BuyShipMenuState, N::BuyShipMenuClose, N::ShipMenuState},
        {N::MainMenuState, N::InGame, N::InGameState},
        {N::InGameState, N::PauseMenu, N::PauseMenuState},
        {N::PauseMenuState, N::ResumeGame, N::ResumeGameState},
        {N::ResumeGameState, N::InGame, N::InGameState},
        {N::InGameState, N::DeadMenu, N::DeadMenuState},
        {N::DeadMenuState, N::MainMenu, N::MainMenuState},
        {N::PauseMenuState, N::Back, N::PauseMenuState},
        {N::DeadMenuState, N::Back, N::DeadMenuState},
        {N::MainMenuState, N::Back, N::MainMenuState},
        {N::MainMenuState, N::AccountMenuOpen, N::AccountMenuState},
        {N::AccountMenuState, N::Back, N::MainMenuState},
        {N::MainMenuState, N::RankListMenuOpen, N::RankListMenuState},
        {N::RankListMenuState, N::Back, N::MainMenuState},
        {N::AccountMenuState, N::AccountChooserOpen, N::AccountChooserState},
        {N::AccountChooserState, N::AccountChooserClose, N::AccountMenuState},
        {N::AccountChooserState, N::Back, N::AccountMenuState},
        {N::AccountMenuState, N::CloudAccountOpen, N::CloudAccountState},
        {N::CloudAccountState, N::CloudAccountClose, N::AccountMenuState},
        {N::CloudAccountState, N::Back, N::AccountMenuState},
    };
    testing::ResetGlobals();
    Runtime rt;
    auto& menu = rt.CreateObject("Menu").AddComponent<StateMachine>(scene::MenuGraph());
    for (const Case& c : cases) {
        menu.Play(c.from);
        menu.SetTrigger(c.trigger);
        menu.Advance(0.01f);
        // Just after the trigger the machine may still be blending, so either answer will do. A
        // stray Back passes through the second half, since it is already in its target state.
        EXPECT_TRUE(menu.IsInTransition() || menu.IsInState(c.to)) << c.from << " " << c.trigger;
        // A full second lets the blend end, so the state's name can be compared exactly.
        menu.Advance(1.0f);
        EXPECT_EQ(menu.CurrentStateName(), c.to) << c.from << " + " << c.trigger;
        EXPECT_FALSE(menu.IsTriggerSet(c.trigger)) << c.from << " + " << c.trigger << " waits";
    }
}

// --- layout ---

struct Placed {
    // Both pointers are borrowed from the scene, and label is null for an object without text. The
    // rectangle is a snapshot: after a screen or a text changes, the objects must be collected
    // again.
    const SceneObject* object;
    Rect rect;
    const TextLabel* label;
};

bool Inside(Rect inner, Rect outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}
// The comparisons are strict, so neighbours that merely touch do not overlap: with one spanning 0
// to 100 and the next starting at 100, the test 100 < 100 is false.
bool Overlap(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}
// A rough width of the text: about 0.55 em per character, markup left out; the widest line.
float TextWidth(const TextLabel& label, int* lines) {
    std::string text = label.Text();
    // The tags take no room on screen, so they are cut from this copy before anything is counted.
    // Each pass erases what it found, so the search ends.
    for (const char* tag : {"<i>", "</i>"})
        for (auto p = text.find(tag); p != std::string::npos; p = text.find(tag))
            text.erase(p, std::string(tag).size());
    std::size_t widest = 0, start = 0;
    *lines = 0;
    // The <= makes an empty text count as one line and a closing line break open one more. For
    // "ab\n" the first round measures 2 and moves start to 3, the second measures an empty line,
    // and the result is 2 lines with a widest of 2.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        widest = std::max(widest, end - start);
        ++*lines;
        start = end + 1;
    }
    // Bytes are counted, not characters, so text beyond ASCII is judged wider than it looks: a
    // password shown as 16 dots counts as 48. Ten plain letters at size 40 give 10 * 40 * 0.55 =
    // 220.
    return static_cast<float>(widest) * label.fontSize * 0.55f;
}

// An inactive object ends the walk for its whole branch, so its active children are left out as
// well. An object without a ScreenRect adds no entry, but its children are still visited.
void Collect(const SceneObject& o, std::vector<Placed>& out) {
    if (!o.ActiveSelf())
        return;
    if (const auto* rect = o.GetComponent<ScreenRect>())
        out.push_back({&o, rect->CanvasRect(), o.GetComponent<TextLabel>()});
    for (const SceneObject* child : o.Children())
        Collect(*child, out);
}

// Labels inside the canvas (or their scroll page), inside their controls, clear of each other,
// with room for their text; controls clear of each other; a control marked for navigation.
void CheckLayout(const Rect& canvas, const SceneObject& root) {
    std::vector<Placed> placed;
    Collect(root, placed);
    std::vector<const Placed*> labels;
    for (const Placed& p : placed) {
        if (!p.label || p.label->Text().empty())
            continue;
        // On a page of a scroll view that is not showing: judged on its own page.
        if (!Overlap(p.rect, canvas))
            continue;
        labels.push_back(&p);
        // Labels wholly off the canvas were skipped above, so what fails here is a label that is
        // partly cut off.
        EXPECT_TRUE(Inside(p.rect, canvas)) << p.object->Name();
        int lines = 0;
        const float width = TextWidth(*p.label, &lines);
        // A row is taken as 1.15 times the font size. A label 100 high at size 40 has 100 / 46 =
        // 2.17, so 2 whole rows.
        const float rows = std::floor(p.rect.height / (p.label->fontSize * 1.15f));
        EXPECT_GE(rows, lines) << p.object->Name() << " is too low for its text";
        // A long line may wrap, so its width is held against all the rows together: 300 wide in a
        // label 200 wide with 2 rows passes, as 300 <= 400. With no whole row the width is still
        // compared with a single one, so the message about height is not joined by a needless one
        // about width.
        EXPECT_LE(width, p.rect.width * std::max(rows, 1.0f))
            << p.object->Name() << " \"" << p.label->Text() << "\"";
        // A label must stay within its control only when it is the control's direct child. The
        // control's rectangle is read without a check, so an object with a Selectable needs a
        // ScreenRect too.
        if (const SceneObject* parent = p.object->Parent();
            parent && parent->GetComponent<Selectable>()) {
            EXPECT_TRUE(Inside(p.rect, parent->GetComponent<ScreenRect>()->CanvasRect()))
                << p.object->Name() << " leaves its control " << parent->Name();
        }
    }
    // Starting j after i compares each pair once and never a label with itself.
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Overlap(labels[i]->rect, labels[j]->rect))
                << labels[i]->object->Name() << " (" << labels[i]->label->Text() << ") / "
                << labels[j]->object->Name() << " (" << labels[j]->label->Text() << ")";
    // Controls of one screen never cover each other either.
    std::vector<const Placed*> controls;
    // Off-canvas controls are left out, as the labels were, so the pages of a scroll view are not
    // held against the screen that is showing.
    for (const Placed& p : placed)
        if (p.object->GetComponent<Selectable>() && Overlap(p.rect, canvas))
            controls.push_back(&p);
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(Overlap(controls[i]->rect, controls[j]->rect))
                << controls[i]->object->Name() << " / " << controls[j]->object->Name();
    // Key and gamepad navigation has somewhere to start.
    bool marked = false;
    // The marker is sought among the collected objects, so one on a hidden screen does not count.
    for (const Placed& p : placed)
        marked = marked || p.object->GetComponent<DefaultSelectedButton>() != nullptr;
    EXPECT_TRUE(marked);
}

// Every screen, in each of its states.
TEST_F(MainSceneTest, EveryScreenIsLaidOutWithoutOverlapsOnAPhone) {
    Wait(1.0f);
    const Rect canvas = s().canvas->GetComponent<ScreenRect>()->CanvasRect();
    for (auto state :
         {N::MainMenuState, N::InGameState, N::PauseMenuState, N::ResumeGameState, N::DeadMenuState,
          N::ShipMenuState, N::BuyShipMenuState, N::BuyUpgradeMenuState, N::SellUpgradeMenuState,
          N::PremiumMenuState, N::SettingsMenuState, N::AccountMenuState, N::RankListMenuState}) {
        SCOPED_TRACE(std::string(state));
        // Play jumps to the state without a trigger or a blend, and Apply then brings the screens
        // in line with it. No frame runs in between, so the check must come after both calls.
        s().run.menu->Play(state);
        s().screens->Apply();
        CheckLayout(canvas, *s().canvas);
    }
}

// The account screen, the chooser and the rank list with everything they can show at once:
// signed in and signed out, every account slot, a full board.
TEST_F(MainSceneTest, TheOnlineScreensAreLaidOutWithEverythingShowing) {
    Wait(1.0f);
    const Rect canvas = s().canvas->GetComponent<ScreenRect>()->CanvasRect();
    const scene::AccountScreen& a = s().account;
    // Objects are switched by hand, which lets combinations appear together that need not occur in
    // play. After the wait above no frame runs in this test, so what is set here holds until it is
    // checked.
    const auto show = [](std::initializer_list<SceneObject*> objects, bool on) {
        for (SceneObject* o : objects)
            o->SetActive(on);
    };
    s().run.menu->Play(N::AccountMenuState);
    s().screens->Apply();
    {
        SCOPED_TRACE("signed out");
        show({a.signedOut, &a.signIn->Owner()}, true);
        show({a.signedIn}, false);
        CheckLayout(canvas, *s().canvas);
    }
    {
        SCOPED_TRACE("signed in");
        show({a.signedOut}, false);
        show({a.signedIn, a.synced, a.autoSyncNotOk, a.autoSyncWarning, &a.userId->Owner()}, true);
        // Long values stand in for a worst case: the user ID line alone comes to 9 + 28 = 37
        // characters.
        a.username->SetText("Abcdefghijklmnop");
        a.userId->SetText("User ID: " + std::string(28, 'f'));
        a.lastSync->SetText("28. September 2025");
        a.localTime->SetText("12/31/2025 11:59:59 PM");
        a.cloudTime->SetText("12/31/2025 11:59:59 PM");
        a.localCredits->SetText("999999999");
        a.cloudCoins->SetText("999999999");
        CheckLayout(canvas, *s().canvas);
    }
    {
        SCOPED_TRACE("account chooser");
        s().run.menu->Play(N::AccountChooserState);
        s().screens->Apply();
        const scene::AccountChooserScreen& c = s().accountChooser;
        c.panel->SetActive(true);
        // The account buttons and their names are parallel lists, so one index serves both.
        for (std::size_t i = 0; i < c.accounts.size(); ++i) {
            c.accounts[i]->Owner().SetActive(true);
            c.accountNames[i]->SetText("Abcdefghijklmnop");
        }
        c.name->SetText("Abcdefghijklmnop");
        c.message->SetText("a name needs 1 to 32 bytes of printable text");
        CheckLayout(canvas, *s().canvas);
    }
    {
        SCOPED_TRACE("cloud account");
        s().run.menu->Play(N::CloudAccountState);
        s().screens->Apply();
        const scene::CloudAccountScreen& c = s().cloudAccount;
        c.panel->SetActive(true);
        scene::CloudKeyboard& k = *c.keyboard;
        // 300 characters are more than any of the fields keeps, so the keyboard cuts the text
        // itself and the labels show their fullest form.
        for (auto [field, text] : {std::pair{scene::CloudKeyboard::Field::Email, 'm'},
                                   std::pair{scene::CloudKeyboard::Field::Password, 'p'},
                                   std::pair{scene::CloudKeyboard::Field::Name, 'W'}}) {
            k.Focus(field);
            k.Type(std::string(300, text));
        }
        c.message->SetText("the cloud cannot be reached: Failed to connect to 127.0.0.1 port "
                           "8080 after 0 ms: Couldn't connect to server");
        for (auto page : {scene::CloudKeyboard::Page::Lower, scene::CloudKeyboard::Page::Upper,
                          scene::CloudKeyboard::Page::Signs}) {
            // The keys change their captions with the page, so the layout is checked again for all
            // three.
            k.SetPage(page);
            CheckLayout(canvas, *s().canvas);
        }
    }
    {
        SCOPED_TRACE("rank list");
        s().run.menu->Play(N::RankListMenuState);
        s().screens->Apply();
        const scene::RankListScreen& r = s().rankList;
        show({r.signedIn, r.synced, &r.submit->Owner()}, true);
        show({r.signedOut}, false);
        // The leaderboard is held as parallel lists, where one index makes up one row. Each round
        // therefore adds one entry to all five, and the row number keeps the user IDs distinct.
        for (int i = 0; i < RankList::kRowCount; ++i) {
            Leaderboard::nicknameTopList.push_back(std::string(24, 'W'));
            Leaderboard::highscoreTopList.push_back(999999999);
            Leaderboard::performanceTopList.push_back(999999999);
            Leaderboard::userIDList.push_back("u" + std::to_string(i));
            Leaderboard::platformTopList.push_back("Android");
        }
        // The rows are built from the lists first and placed second. Arrange is called directly
        // because no frame runs here to do it.
        r.rankList->GenerateList();
        r.rows->GetComponent<scene::VerticalList>()->Arrange();
        // Without this count a list with missing rows would pass the layout check simply by having
        // less to overlap.
        ASSERT_EQ(r.rows->ChildCount(), static_cast<std::size_t>(RankList::kRowCount));
        CheckLayout(canvas, *s().canvas);
        // CheckLayout holds labels against the canvas and their controls, not against the list, so
        // a row that spills out of the list would pass it. Hence each row is compared with the
        // list's own rectangle.
        const Rect list = r.rows->GetComponent<ScreenRect>()->CanvasRect();
        for (const SceneObject* row : r.rows->Children())
            EXPECT_TRUE(Inside(row->GetComponent<ScreenRect>()->CanvasRect(), list));
    }
}

} // namespace
} // namespace dl
