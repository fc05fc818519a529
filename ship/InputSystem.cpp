#include "ship/InputSystem.h"

#include <cmath>

#include "core/GameFlow.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "ship/Ship.h"

namespace dl {

namespace {
bool InsideStrictly(const std::array<float, 4>& c, Vec2 p) {
    return p.x > c[0] && p.x < c[2] && p.y > c[1] && p.y < c[3];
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
    using Run = GameFlow::Globals;
    inGame =
        Ship::Globals::movement && Run::gameIsRunning && !Run::gameIsPaused && !Run::gameIsResuming;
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

// --- interim until the screen rectangles land ---
namespace dl {
Routine InputSystem::OnResolutionChanged() {
    co_await WaitEndOfFrame{};
}
} // namespace dl
