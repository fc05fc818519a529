#pragma once
// The menu state machine as scene data: every screen is a state on layer 0, opened by a
// trigger from the states listed (or from anywhere, for the run's own triggers), closed by its
// close trigger, and left by the back key for the state it returns to. Layer 1 plays the
// wallet's checkpoint flash.
//
// Adding a screen (the account screen, the rank list, ...): describe it as a ScreenState, pass
// it to MenuGraph (or AddScreenState on a graph being built), and show its screen object in
// that state with ScreenSwitcher::AddScreen.
#include <memory>
#include <string>
#include <vector>

#include "platform/StateMachine.h"

namespace dl::scene {

// Transition lengths, seconds of real time (the menus run while the game is frozen).
inline constexpr float kRunScreenChange = 0.25f;
inline constexpr float kMenuScreenChange = 0.2f;
inline constexpr float kDialogChange = 0.15f;

struct ScreenState {
    std::string state;
    std::string openTrigger;           // empty: no trigger opens it
    std::vector<std::string> openFrom; // empty: the open trigger works from any state
    std::string closeTrigger;          // empty: none; otherwise it leads to backTo
    std::string backTo;                // where the back key leads; empty: the key does nothing
    float duration = kMenuScreenChange;
};

// Adds the state, its triggers and its transitions to layer 0 (created when missing). A state
// without a way back takes the back key anyway (and stays), so an unused "Back" never waits
// to fire on a later screen.
void AddScreenState(StateMachineGraph& graph, const ScreenState& screen);

// The game's screens, in the order the graph lists them.
[[nodiscard]] std::vector<ScreenState> GameScreens();

// The menu state machine: the game's screens, then `extra` ones.
[[nodiscard]] std::shared_ptr<const StateMachineGraph>
MenuGraph(const std::vector<ScreenState>& extra = {});
// The ship slot's machine: flies the ship in and out with the "FlyDown" boolean.
[[nodiscard]] std::shared_ptr<const StateMachineGraph> ShipSlotGraph();

} // namespace dl::scene
