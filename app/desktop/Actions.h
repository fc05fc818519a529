#pragma once
// What the desktop's own keys and buttons do to the run: the same calls the game's menu buttons
// make, each guarded by the run state as a player would expect.
#include "app/desktop/InputMapper.h"

namespace dl::scene {
struct RunScene;
}

namespace dl::desktop {

//   Start     a new run from the main menu
//   Pause     pauses a run that plays
//   Resume    the countdown from the pause menu; the paid resume from the dead menu
//   Stop      ends the run (back to the main menu), also while it plays
//   Quit      asks the application to close
//   Back      the back key: pauses a run that plays (its key event reaches the game too)
//   SlowDown  spends a slow-down charge (the ship refuses outside play)
void ApplyAction(Action action, scene::RunScene& scene);

// The game saves at the end of a run and in the dead menu, not at the checkpoints that bank
// into the wallet: closing the window mid-run would lose what they banked. Saves the player
// state (without a cloud attempt, the process is ending) when a run is under way.
void SaveBeforeQuit();

} // namespace dl::desktop
