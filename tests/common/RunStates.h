#pragma once
// The five run states for tests that need one without playing their way to it.
#include "core/GameFlow.h"

namespace dl::testing {

inline constexpr RunState kRunStates[] = {RunState::Menu, RunState::Playing, RunState::Paused,
                                          RunState::Dead, RunState::Resuming};

// Writes the run flags exactly as the operations leave them in `state`.
inline void SetRunState(RunState state) {
    using Run = GameFlow::Globals;
    Run::gameIsRunning = state != RunState::Menu;
    Run::gameIsPaused =
        state == RunState::Paused || state == RunState::Dead || state == RunState::Resuming;
    Run::dead = state == RunState::Dead;
    Run::gameIsResuming = state == RunState::Resuming;
}

} // namespace dl::testing
