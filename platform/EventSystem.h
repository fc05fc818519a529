#pragma once
// Where the player's pointer and navigation input meet the interface: the selected control
// (keyboard and gamepad navigation start from it), and the hit test that turns a tap or click
// at a screen point into a press on the control drawn on top there. The most recently enabled
// event system that is still enabled is the current one.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Selectable;

class EventSystem : public Component {
public:
    // nullptr when none is enabled (or the last one was destroyed).
    [[nodiscard]] static EventSystem* Current();

    // The selected object; nullptr when nothing is selected or it has been destroyed.
    [[nodiscard]] SceneObject* Selected() const { return selected_.Get(); }
    // Deselect goes to the controls on the old selection, Select to those on the new one.
    void SetSelected(SceneObject* object);

    // The object drawn on top at a screen point that takes pointer input (an enabled image that
    // is a raycast target, or a control), or nullptr. Canvases with a higher sorting order are
    // on top, and within a canvas later objects draw over earlier ones. Branches whose canvas
    // group lets pointer input through, or whose canvas is disabled, are skipped.
    [[nodiscard]] SceneObject* Raycast(Vec2 screenPoint) const;
    // A tap at a screen point: pointer down and up go to the control hit (the one on the
    // object hit or above it), which is selected and, when the player can reach it, clicked.
    // Returns whether a control acted.
    bool Click(Vec2 screenPoint);
    // The pointer moved: enter and exit events for the controls it moves onto and off.
    void PointerMoved(Vec2 screenPoint);
    // The submit key (Enter, gamepad A) on the selected control. Returns whether it acted.
    bool Submit();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<SceneObject> selected_;
    Ref<Selectable> hovered_;
};

} // namespace dl
