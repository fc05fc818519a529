/*
 * Fires onClick for presses and clicks while the button is interactable.
 */
#include "platform/Button.h"

namespace dl {

bool Button::Press() {
    if (!IsInteractable())
        return false;
    onClick.Invoke();
    return true;
}

bool Button::OnClick(const Vec2* /*screenPoint*/) {
    return Press();
}

} // namespace dl
