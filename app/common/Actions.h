#pragma once
// What a player's keys and buttons do to the run, for every front-end: the same calls the game's
// menu buttons make, each guarded by the run state as a player would expect. The window and the
// terminal map their own keys to these actions and call ApplyAction; neither holds a rule of
// its own.
namespace dl {
enum class RunState; // core/GameFlow.h
}

namespace dl::scene {
struct RunScene;
}

namespace dl::app {

//   Start     a new run from the main menu (not from the dead menu: that would drop the purse)
//   Pause     pauses a run that plays
//   Resume    the countdown from the pause menu; the paid resume from the dead menu
//   Stop      ends the run (back to the main menu), also while it plays
//   Quit      asks the application to close
//   Back      the back key: pauses a run that plays
//   SlowDown  spends a slow-down charge (the ship refuses outside play)
enum class Action { Start, Pause, Resume, Stop, Quit, Back, SlowDown };

void ApplyAction(Action action, scene::RunScene& scene);

// The game saves at the end of a run and in the dead menu, not at the checkpoints that bank
// into the wallet: leaving mid-run would lose what they banked. Saves the player state (without
// a cloud attempt, the process is ending) when a run is under way; true when it saved.
bool SaveBeforeQuit();

// The run state as the front-ends name it ("MENU", "PLAYING", "PAUSED", "DEAD", "RESUMING").
[[nodiscard]] const char* RunStateLabel(RunState state);

} // namespace dl::app
