#pragma once
// The playable run as scene data: the scheduler, the scrolling world and its containers, the
// run state with a template for every track family, the ship in its slot with a model, the
// steering input with its two on-screen buttons, the music, the menu state machine and the
// player state. The headless runner plays it; the tests of the whole game start from it.
#include <memory>
#include <string>
#include <vector>

#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/Runtime.h"
#include "platform/StateMachine.h"
#include "platform/Template.h"

namespace dl {

class AudioDriver;
class GameFlow;
class InputSystem;
class Ship;
class ShipInterface;
class SoundSource;
class Variables;

namespace scene {

// What a row template carries in its tags.
struct RowFlags {
    bool obstacle = false, score = false, checkpoint = false;
    bool speed = false, slow = false, coin = false;
};

// One collision volume of a track object, in the object's own space.
struct Box {
    Vec3 center{};
    Vec3 size = Vec3::One();
};

// A track object: tags, its collision volumes switched by its collision handler, the moving or
// rotating behaviour if asked, and a visible part (two material slots) as first child.
[[nodiscard]] TemplateRef RowTemplate(const std::string& name, RowFlags flags,
                                      std::vector<Box> boxes, bool moving = false,
                                      bool rotating = false);

// Fills every template field of the run state: one template per family, the three tokens, the
// checkpoint, the tile and one scenery piece.
void InstallTrackTemplates(GameFlow& flow);

// The menu state machine: every screen the run moves through, each entered by its trigger.
[[nodiscard]] std::shared_ptr<const StateMachineGraph> MenuGraph();
// The ship slot's machine: flies the ship in and out with the "FlyDown" boolean.
[[nodiscard]] std::shared_ptr<const StateMachineGraph> ShipSlotGraph();

struct RunScene {
    SceneObject* tiles = nullptr;
    SceneObject* environments = nullptr;
    SceneObject* obstacles = nullptr;
    SceneObject* shipSlot = nullptr;
    GameFlow* flow = nullptr;
    Ship* ship = nullptr;
    ShipInterface* model = nullptr;
    InputSystem* input = nullptr;
    StateMachine* menu = nullptr;
    AudioDriver* audio = nullptr;
    Variables* variables = nullptr;
};

// Builds the scene in the runtime (the player state first, so the save is loaded before
// anything reads it).
RunScene BuildRunScene(Runtime& runtime);

} // namespace scene
} // namespace dl
