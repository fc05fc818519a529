#pragma once
// The hangar's showcase: the ship models on an ellipse that turns with the scroll, the current
// page's model at the top, far pages switched off.
#include <vector>

#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class GameTags;
class SceneObject;
class ScreenRect;

class ShipShowCase : public Component, public IBatchUpdate {
public:
    float selectedID = 0;
    float swipe = 0;

    // --- configured in the scene ---
    std::vector<Ref<SceneObject>> Ships; // one model per ship
    Ref<ScreenRect> ScrollSlot;          // the scroll control's content
    Ref<GameTags> Gametags;              // StopAnimationShip switches the showcase on

    static constexpr float a = 1;
    static constexpr float b = 2;
    static constexpr float size = 1.5f;
    static constexpr float kPageUnits = 1400; // scroll units per page

    void BatchUpdate() override;
    // Puts every model at its place on the ellipse for the current swipe.
    void PlaceShips();

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::size_t count_ = 0;
};

} // namespace dl
