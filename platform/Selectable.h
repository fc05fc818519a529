#pragma once
// What the interface's pressable controls (Button, Toggle, Slider) share: the interactable
// flag, the rule for when the player can actually reach the control, selection, and the
// pointer and selection events that other components on the control may listen to.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/UiEvent.h"

namespace dl {

class EventSystem;

enum class UiEventKind { PointerDown, PointerUp, PointerEnter, PointerExit, Select, Deselect };

class Selectable : public Component {
public:
    bool interactable = true;

    // True when the player can use the control: interactable, enabled, its object active, no
    // canvas above it disabled and every canvas group above it allowing interaction.
    [[nodiscard]] bool IsInteractable() const;
    // Makes this control's object the current event system's selection.
    void Select();

    // Pointer and selection events, delivered by the event system (whether or not the control
    // is interactable: they describe what the pointer did).
    UiEvent<UiEventKind> onEvent;

protected:
    friend class EventSystem;
    // A click or tap on the control at a screen point (pixels), or a submit key when the point
    // is absent. Called only when IsInteractable(); returns whether the control acted.
    virtual bool OnClick(const Vec2* screenPoint) = 0;
};

} // namespace dl
