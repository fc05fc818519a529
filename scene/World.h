#pragma once
// The world of the main scene: the containers the track streams into, the world movers, the
// music, the ship in its slot, the steering input, the score and the run state with its
// templates. The interface screens wire the in-run buttons and the countdown label into it.
namespace dl::scene {

struct SceneContext;

// Fills ctx.run (the menu state machine must exist already).
void BuildWorld(SceneContext& ctx);

} // namespace dl::scene
