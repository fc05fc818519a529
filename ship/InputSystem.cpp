#include "ship/InputSystem.h"

#include <cmath>

#include "core/GameFlow.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "ship/Ship.h"

namespace dl {

namespace {
bool InsideStrictly(const std::array<float, 4>& c, Vec2 p) {
    return p.x > c[0] && p.x < c[2] && p.y > c[1] && p.y < c[3];
}

// The button's rectangle in render pixels, from the world corners of the canvas and the
// button (lower-left and upper-right). Left alone when either is missing or the canvas has no
// extent.
void ComputeCorners(const ScreenRect* canvas, const ScreenRect* button, Vec2 resolution,
                    std::array<float, 4>& out) {
    if (!canvas || !button)
        return;
    Vec3 c[4], b[4];
    canvas->GetWorldCorners(c);
    button->GetWorldCorners(b);
    const float spanX = c[2].x - c[0].x;
    const float spanY = c[2].y - c[0].y;
    if (!(spanX > 0) || !(spanY > 0))
        return;
    out = {resolution.x * (b[0].x - c[0].x) / spanX, resolution.y * (b[0].y - c[0].y) / spanY,
           resolution.x * (b[2].x - c[0].x) / spanX, resolution.y * (b[2].y - c[0].y) / spanY};
}
} // namespace

void InputSystem::Start() {
    const DisplayState& display = Owner().GetRuntime().Display();
    renderResolution = {static_cast<float>(display.renderWidth),
                        static_cast<float>(display.renderHeight)};
    StartRoutine(OnResolutionChanged());
}

bool InputSystem::IsOnButtons(Vec2 position) const {
    return InsideStrictly(button1Corners, position) || InsideStrictly(button2Corners, position);
}

void InputSystem::SteerTo(float screenX) {
    if (!(renderResolution.x > 0))
        return; // no rendering size yet: nothing to map the position onto
    // The middle two thirds of the width span the track; the outer sixths hold the outer lane.
    const float t = Clamp((screenX / renderResolution.x * 2.0f - 1.0f) * 1.5f, -1.0f, 1.0f);
    axisX = t;
    Ship::Globals::shipMoveTarget = t;
}

void InputSystem::InputUpdate() {
    Runtime& rt = Owner().GetRuntime();
    const InputState& input = rt.Input();

    // 1. A new rendering size moves the buttons.
    const DisplayState& display = rt.Display();
    const float w = static_cast<float>(display.renderWidth);
    const float h = static_cast<float>(display.renderHeight);
    const float dw = renderResolution.x - w;
    const float dh = renderResolution.y - h;
    if (!(dw * dw + dh * dh < 1e-10f)) {
        renderResolution = {w, h};
        StartRoutine(OnResolutionChanged());
    }

    // 2-4.
    inGame = Ship::Globals::movement && GameFlow::CurrentRunState() == RunState::Playing;
    mousePosition = input.PointerPosition();
    const float horizontal = input.Axis("Horizontal");
    const float vertical = input.Axis("Vertical");

    // 5. A click on an on-screen button during play belongs to the button.
    if (input.PrimaryButtonDown() && (!inGame || !IsOnButtons(mousePosition)))
        currentInput = InputMethod::mouse;

    // 6. Any change of the axes switches to axis steering. With the vertical axis at -1 the
    // value is infinite or undefined: no usable target, so that frame's axes are ignored and
    // the previous target and input method stay.
    const float c = horizontal / (vertical + 1.0f);
    const bool usable = std::isfinite(c);
    if (usable && c != lastInputAxisX) {
        currentInput = InputMethod::other;
        lastInputAxisX = c;
    }

    // 7. Touches: the first active one steers, further ones may slow down.
    bool first = true;
    for (const Touch& touch : input.Touches()) {
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled)
            continue;
        const bool began = touch.phase == TouchPhase::Began;
        if (first) {
            first = false;
            touchPosition = touch.position;
            if (began) {
                if (inGame && IsOnButtons(touch.position)) {
                    shipFolowsTouch = false;
                } else {
                    currentInput = InputMethod::touch;
                    shipFolowsTouch = true;
                }
            }
            continue;
        }
        if (inGame && began && touch.position.y > button1Corners[1] && !IsOnButtons(touch.position))
            if (Ship* target = ship.Get())
                target->SlowDown();
    }

    // 8. Outside play the target does not change.
    if (!inGame)
        return;

    // 9.
    switch (currentInput) {
    case InputMethod::mouse:
        // Without a pointer (a touch screen before its first touch) its position means
        // nothing, and would send the ship to the left edge.
        if (input.PointerPresent())
            SteerTo(mousePosition.x);
        break;
    case InputMethod::touch:
        if (shipFolowsTouch)
            SteerTo(touchPosition.x);
        else
            axisX = Ship::Globals::shipMoveTarget; // the finger is on a button
        break;
    case InputMethod::other:
        if (usable) {
            axisX = c;
            Ship::Globals::shipMoveTarget = c;
        }
        break;
    }

    // 10.
    if (input.ButtonDown("SlowDown"))
        if (Ship* target = ship.Get())
            target->SlowDown();
}

} // namespace dl

namespace dl {

Routine InputSystem::OnResolutionChanged() {
    co_await WaitEndOfFrame{}; // the interface layout is final only then
    ComputeCorners(mainCanvas.Get(), buttton1Rect.Get(), renderResolution, button1Corners);
    ComputeCorners(mainCanvas.Get(), buttton2Rect.Get(), renderResolution, button2Corners);
}

} // namespace dl
