#pragma once
// What the shop and hangar dialogs share: the guard on the menu state machine, and the model
// copy a dialog shows.
#include <string_view>

#include "platform/Math.h"

namespace dl {

class SceneObject;
class StateMachine;

namespace shop {

// True when layer 0 rests in `state` (no transition running): the only moment a dialog fires
// its trigger.
[[nodiscard]] bool MenuIn(const StateMachine* menu, std::string_view state);

// Destroys every child of `holder` (last first) and puts a copy of `model` under it at local
// position zero, turned -90 degrees about x, at `scale`. Without a holder or a model it only
// clears what it can.
void ShowModel(SceneObject* holder, const SceneObject* model, Vec3 scale);

} // namespace shop
} // namespace dl
