#pragma once
// A push button. Press() is what a tap does: the listeners run only when the player could
// press the button at all (see Selectable::IsInteractable).
#include "platform/Selectable.h"
#include "platform/UiEvent.h"

namespace dl {

class Button : public Selectable {
public:
    UiEvent<> onClick;

    // Returns whether the button fired.
    bool Press();

protected:
    bool OnClick(const Vec2* screenPoint) override;
};

} // namespace dl
