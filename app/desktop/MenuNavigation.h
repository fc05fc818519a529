#pragma once
// Keyboard and gamepad navigation through the drawn interface: the arrows move the event
// system's selection to the nearest usable control in that direction, as the screen shows it.
#include <vector>

#include "app/desktop/InputMapper.h"
#include "app/desktop/InterfaceView.h"

namespace dl::desktop {

// The control to select after `current` for a move in `direction` (Submit keeps `current`).
// Without a usable current selection: the control marked as the default one, else the
// topmost (then leftmost) usable control. nullptr when no control can be used.
[[nodiscard]] const SceneObject* NextSelection(const std::vector<UiElement>& elements,
                                               const SceneObject* current, Navigation direction);

} // namespace dl::desktop
