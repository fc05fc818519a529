#pragma once
// The run's part of the main scene: the scheduler, the scrolling world and its containers, the
// run state with its track templates, the ship in its slot, the steering input, the music,
// the menu state machine and the player state. BuildRunScene builds the whole main scene
// (MainScene.h) and hands back this view of it, for the callers that only play runs.
#include "scene/MenuGraph.h"
#include "scene/Templates.h"

namespace dl {

class AudioDriver;
class GameFlow;
class InputSystem;
class Runtime;
class SceneObject;
class Ship;
class ShipInterface;
class StateMachine;
class Variables;

namespace scene {

struct RunScene {
    SceneObject* tiles = nullptr;
    SceneObject* environments = nullptr;
    SceneObject* obstacles = nullptr;
    SceneObject* shipSlot = nullptr;
    GameFlow* flow = nullptr;
    Ship* ship = nullptr;
    // The model the scene starts with (ship 0). The hangar replaces it when another ship is
    // flown: read ship->shipInterface for the current one.
    ShipInterface* model = nullptr;
    InputSystem* input = nullptr;
    StateMachine* menu = nullptr;
    AudioDriver* audio = nullptr;
    Variables* variables = nullptr;
};

// Builds the main scene in the runtime and returns its run part.
RunScene BuildRunScene(Runtime& runtime);

} // namespace scene
} // namespace dl
