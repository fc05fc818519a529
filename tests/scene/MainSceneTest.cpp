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
#include "scene/MenuGraph.h"
#include "scene/ScreenSwitcher.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

namespace N = MenuNames;
using test::MainSceneTest;

TEST_F(MainSceneTest, StartsWithThePlayerStateFirstTheCoverUpAndTheMainMenuShowing) {
    const auto& roots = rt().Roots();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front()->Name(), "Variables");
    EXPECT_TRUE(rt().FindObject("UpdateManager")->SurvivesSceneChange());
    EXPECT_TRUE(log.Contains("File NOT Found")); // loaded as it woke: a new player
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
    EXPECT_NE(rt().FindObject("UpdateManager"), nullptr);
    EXPECT_EQ(rt().FindObject("Canvas"), nullptr);
}

// Every name the game's components fire or read must exist on the machines.
TEST(MenuGraphTest, DefinesEveryNameTheGameUses) {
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
    const auto& currencies = graph->layers[N::CurrenciesLayer].states;
    EXPECT_NE(std::find(currencies.begin(), currencies.end(), N::CurrenciesCheckpointState),
              currencies.end());
    EXPECT_EQ(scene::ShipSlotGraph()->bools.front().first, N::FlyDown);
}

TEST(MenuGraphTest, EachTriggerLeadsWhereThePlayerExpectsAndAStrayBackNeverWaits) {
    struct Case {
        std::string_view from, trigger, to;
    };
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
    };
    testing::ResetGlobals();
    Runtime rt;
    auto& menu = rt.CreateObject("Menu").AddComponent<StateMachine>(scene::MenuGraph());
    for (const Case& c : cases) {
        menu.Play(c.from);
        menu.SetTrigger(c.trigger);
        menu.Advance(0.01f);
        EXPECT_TRUE(menu.IsInTransition() || menu.IsInState(c.to)) << c.from << " " << c.trigger;
        menu.Advance(1.0f);
        EXPECT_EQ(menu.CurrentStateName(), c.to) << c.from << " + " << c.trigger;
        EXPECT_FALSE(menu.IsTriggerSet(c.trigger)) << c.from << " + " << c.trigger << " waits";
    }
}

// --- layout ---

struct Placed {
    const SceneObject* object;
    Rect rect;
    const TextLabel* label;
};

bool Inside(Rect inner, Rect outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}
bool Overlap(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}
// A rough width of the text: about 0.55 em per character, markup left out; the widest line.
float TextWidth(const TextLabel& label, int* lines) {
    std::string text = label.Text();
    for (const char* tag : {"<i>", "</i>"})
        for (auto p = text.find(tag); p != std::string::npos; p = text.find(tag))
            text.erase(p, std::string(tag).size());
    std::size_t widest = 0, start = 0;
    *lines = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        widest = std::max(widest, end - start);
        ++*lines;
        start = end + 1;
    }
    return static_cast<float>(widest) * label.fontSize * 0.55f;
}

void Collect(const SceneObject& o, std::vector<Placed>& out) {
    if (!o.ActiveSelf())
        return;
    if (const auto* rect = o.GetComponent<ScreenRect>())
        out.push_back({&o, rect->CanvasRect(), o.GetComponent<TextLabel>()});
    for (const SceneObject* child : o.Children())
        Collect(*child, out);
}

// Every screen, in each of its states: labels inside the canvas (or their scroll page),
// inside their controls, clear of each other, with room for their text.
TEST_F(MainSceneTest, EveryScreenIsLaidOutWithoutOverlapsOnAPhone) {
    Wait(1.0f);
    const Rect canvas = s().canvas->GetComponent<ScreenRect>()->CanvasRect();
    for (auto state :
         {N::MainMenuState, N::InGameState, N::PauseMenuState, N::ResumeGameState, N::DeadMenuState,
          N::ShipMenuState, N::BuyShipMenuState, N::BuyUpgradeMenuState, N::SellUpgradeMenuState,
          N::PremiumMenuState, N::SettingsMenuState}) {
        SCOPED_TRACE(std::string(state));
        s().run.menu->Play(state);
        s().screens->Apply();
        std::vector<Placed> placed;
        Collect(*s().canvas, placed);
        std::vector<const Placed*> labels;
        for (const Placed& p : placed) {
            if (!p.label || p.label->Text().empty())
                continue;
            // On a page of a scroll view that is not showing: judged on its own page.
            if (!Overlap(p.rect, canvas))
                continue;
            labels.push_back(&p);
            EXPECT_TRUE(Inside(p.rect, canvas)) << p.object->Name();
            int lines = 0;
            const float width = TextWidth(*p.label, &lines);
            const float rows = std::floor(p.rect.height / (p.label->fontSize * 1.15f));
            EXPECT_GE(rows, lines) << p.object->Name() << " is too low for its text";
            EXPECT_LE(width, p.rect.width * std::max(rows, 1.0f))
                << p.object->Name() << " \"" << p.label->Text() << "\"";
            if (const SceneObject* parent = p.object->Parent();
                parent && parent->GetComponent<Selectable>()) {
                EXPECT_TRUE(Inside(p.rect, parent->GetComponent<ScreenRect>()->CanvasRect()))
                    << p.object->Name() << " leaves its control " << parent->Name();
            }
        }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(Overlap(labels[i]->rect, labels[j]->rect))
                    << labels[i]->object->Name() << " (" << labels[i]->label->Text() << ") / "
                    << labels[j]->object->Name() << " (" << labels[j]->label->Text() << ")";
        // Controls of one screen never cover each other either.
        std::vector<const Placed*> controls;
        for (const Placed& p : placed)
            if (p.object->GetComponent<Selectable>() && Overlap(p.rect, canvas))
                controls.push_back(&p);
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(Overlap(controls[i]->rect, controls[j]->rect))
                    << controls[i]->object->Name() << " / " << controls[j]->object->Name();
        // Key and gamepad navigation has somewhere to start.
        bool marked = false;
        for (const Placed& p : placed)
            marked = marked || p.object->GetComponent<DefaultSelectedButton>() != nullptr;
        EXPECT_TRUE(marked);
    }
}

} // namespace
} // namespace dl
