#pragma once
// The steering input: touch, pointer or axes, whichever acted last, set the ship's target x.
// Two on-screen buttons take touches and clicks of their own, which never steer; a second
// finger or the "SlowDown" button spends a slow-down charge. The ship runs InputUpdate once
// per frame, before it moves.
#include <array>
#include <cstdint>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "platform/Routine.h"

namespace dl {

class ScreenRect;
class Ship;

class InputSystem : public Component {
public:
    enum class InputMethod : std::int32_t { touch = 0, mouse = 1, other = 2 };

    void InputUpdate();
    // Strictly inside button 1's or button 2's rectangle (render pixels).
    [[nodiscard]] bool IsOnButtons(Vec2 position) const;
    // Waits for the end of the frame (the layout is final then) and recomputes the buttons'
    // corners in render pixels.
    Routine OnResolutionChanged();

    // --- configured in the scene ---
    Ref<Ship> ship;
    Ref<ScreenRect> mainCanvas;
    Ref<ScreenRect> buttton1Rect;
    Ref<ScreenRect> buttton2Rect;

    // --- state ---
    std::array<float, 4> button1Corners{}; // x min, y min, x max, y max
    std::array<float, 4> button2Corners{};
    bool shipFolowsTouch = true;
    float axisX = 0;          // mirror of the last target set
    float lastInputAxisX = 0; // the last usable axis value seen
    bool inGame = false;
    Vec2 mousePosition{};
    Vec2 touchPosition{};
    Vec2 renderResolution{};
    InputMethod currentInput = InputMethod::mouse;

protected:
    void Start() override;

private:
    void SteerTo(float screenX);
};

} // namespace dl
