/*
 * Turns a flat table of screen descriptions into the states, triggers and transitions of a state
 * machine graph. The menu graph is built by running the built-in table, then the caller's extra
 * screens, through one function that appends to layer 0, so table order becomes state order. The
 * default state is set and the wallet layer appended only after that, because layer 0 comes into
 * being with the first screen. The ship slot's graph shares nothing with the menus: it has two
 * states and follows one boolean.
 */
#include "scene/MenuGraph.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/MenuNames.h"

namespace dl::scene {

namespace {

// Keeps trigger names unique and drops empty ones, so callers can pass an unset open or close
// trigger straight through, and many screens can share one name such as Back.
void AddTrigger(StateMachineGraph& graph, const std::string& name) {
    if (!name.empty() &&
        std::find(graph.triggers.begin(), graph.triggers.end(), name) == graph.triggers.end())
        graph.triggers.push_back(name);
}

std::string S(std::string_view name) {
    return std::string(name);
}

} // namespace

// States and triggers are added once per name, but transitions are not compared with existing
// ones: describing the same state twice adds a second set of ways in and out.
void AddScreenState(StateMachineGraph& graph, const ScreenState& screen) {
    // A layer created here takes the first screen as its default state. MenuGraph replaces that
    // choice once all screens are in.
    if (graph.layers.empty())
        graph.layers.push_back({"Base", screen.state, {}, {}});
    StateMachineGraph::Layer& base = graph.layers.front();
    if (std::find(base.states.begin(), base.states.end(), screen.state) == base.states.end())
        base.states.push_back(screen.state);
    AddTrigger(graph, screen.openTrigger);
    AddTrigger(graph, screen.closeTrigger);
    const std::string back = S(MenuNames::Back);
    AddTrigger(graph, back);
    if (!screen.openTrigger.empty()) {
        // An empty source name stands for any state. Otherwise each source gets its own
        // transition: the premium screen reached from the ship dialogs lists two sources, so its
        // one trigger yields two transitions.
        if (screen.openFrom.empty())
            base.transitions.push_back({"", screen.state, screen.openTrigger, {}, screen.duration});
        for (const std::string& from : screen.openFrom)
            base.transitions.push_back(
                {from, screen.state, screen.openTrigger, {}, screen.duration});
    }
    // A close trigger needs a target, so without backTo it is registered but leads nowhere. With
    // both set, as for the account chooser, the close trigger and the back key make two
    // transitions to the same state, each 0.15 s long.
    if (!screen.closeTrigger.empty() && !screen.backTo.empty())
        base.transitions.push_back(
            {screen.state, screen.backTo, screen.closeTrigger, {}, screen.duration});
    if (!screen.backTo.empty())
        base.transitions.push_back({screen.state, screen.backTo, back, {}, screen.duration});
    else
        base.transitions.push_back({screen.state, screen.state, back, {}, 0});
}

// Each row fills ScreenState in field order: state, open trigger, sources, close trigger, way
// back, length. Rows that stop at the way back keep the default length of 0.2 s.
std::vector<ScreenState> GameScreens() {
    namespace N = MenuNames;
    const std::string ship = S(N::ShipMenuState);
    return {
        // The run's screens follow the run's own triggers from wherever the menu is. The
        // back key in them either pauses the run (the display driver does that) or does
        // nothing: leaving a run is the buttons' job, so the screen never disagrees with it.
        {S(N::MainMenuState), S(N::MainMenu), {}, "", "", kRunScreenChange},
        {S(N::InGameState), S(N::InGame), {}, "", "", kRunScreenChange},
        {S(N::PauseMenuState), S(N::PauseMenu), {}, "", "", kRunScreenChange},
        {S(N::ResumeGameState), S(N::ResumeGame), {}, "", "", kRunScreenChange},
        {S(N::DeadMenuState), S(N::DeadMenu), {}, "", "", kRunScreenChange},
        // The main menu's screens.
        {ship, S(N::ShipMenuOpen), {S(N::MainMenuState)}, "", S(N::MainMenuState)},
        {S(N::PremiumMenuState),
         S(N::PremiumMenuOpen),
         {S(N::MainMenuState)},
         "",
         S(N::MainMenuState)},
        {S(N::SettingsMenuState),
         S(N::SettingsMenuOpen),
         {S(N::MainMenuState)},
         "",
         S(N::MainMenuState)},
        {S(N::AccountMenuState),
         S(N::AccountMenuOpen),
         {S(N::MainMenuState)},
         "",
         S(N::MainMenuState)},
        {S(N::RankListMenuState),
         S(N::RankListMenuOpen),
         {S(N::MainMenuState)},
         "",
         S(N::MainMenuState)},
        // The account chooser: back (or its own close) returns to the account screen.
        {S(N::AccountChooserState),
         S(N::AccountChooserOpen),
         {S(N::AccountMenuState)},
         S(N::AccountChooserClose),
         S(N::AccountMenuState),
         kDialogChange},
        // The cloud account screen, the same way.
        {S(N::CloudAccountState),
         S(N::CloudAccountOpen),
         {S(N::AccountMenuState)},
         S(N::CloudAccountClose),
         S(N::AccountMenuState),
         kDialogChange},
        // The ship menu's dialogs.
        {S(N::BuyUpgradeMenuState),
         S(N::BuyUpgradeMenuOpen),
         {ship},
         S(N::BuyUpgradeMenuClose),
         ship,
         kDialogChange},
        {S(N::SellUpgradeMenuState),
         S(N::SellUpgradeMenuOpen),
         {ship},
         S(N::SellUpgradeMenuClose),
         ship,
         kDialogChange},
        {S(N::BuyShipMenuState),
         S(N::BuyShipMenuOpen),
         {ship},
         S(N::BuyShipMenuClose),
         ship,
         kDialogChange},
        {S(N::PremiumMenuFromShipState),
         S(N::BuyPremiumMenu),
         {S(N::BuyUpgradeMenuState), S(N::BuyShipMenuState)},
         "",
         ship},
    };
}

std::shared_ptr<const StateMachineGraph> MenuGraph(const std::vector<ScreenState>& extra) {
    auto graph = std::make_shared<StateMachineGraph>();
    for (const ScreenState& screen : GameScreens())
        AddScreenState(*graph, screen);
    for (const ScreenState& screen : extra)
        AddScreenState(*graph, screen);
    // Set by name, so the starting screen does not depend on which row comes first. Taking the
    // front layer is valid even with no extra screens, because GameScreens returns a filled table.
    graph->layers.front().defaultState = S(MenuNames::MainMenuState);
    StateMachineGraph::Layer currencies{"Currencies", "Idle", {}, {}};
    currencies.states = {"Idle", S(MenuNames::CurrenciesCheckpointState)};
    // This is the layer's one transition, and it has neither trigger nor condition. No transition
    // leads into the checkpoint state, so the graph by itself never leaves Idle.
    currencies.transitions.push_back(
        {S(MenuNames::CurrenciesCheckpointState), "Idle", "", {}, 0, 1.0f});
    graph->layers.push_back(std::move(currencies));
    return graph;
}

// The two transitions test the same boolean for opposite values, so the slot can reverse whenever
// the value flips. It starts false, which keeps the ship in Hangar; true takes it to Track over
// 0.5 s.
std::shared_ptr<const StateMachineGraph> ShipSlotGraph() {
    auto graph = std::make_shared<StateMachineGraph>();
    const std::string flyDown(MenuNames::FlyDown);
    graph->bools = {{flyDown, false}};
    StateMachineGraph::Layer layer{"Base", "Hangar", {"Hangar", "Track"}, {}};
    layer.transitions.push_back({"Hangar", "Track", "", {{flyDown, true}}, 0.5f});
    layer.transitions.push_back({"Track", "Hangar", "", {{flyDown, false}}, 0.5f});
    graph->layers.push_back(std::move(layer));
    return graph;
}

} // namespace dl::scene
