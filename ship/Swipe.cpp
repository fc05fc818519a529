/*
 * Turns touch phases into slow-down requests: touches update one shared pair of points, and
 * CheckSwipe compares their heights and calls the ship on a downward move.
 */
#include "ship/Swipe.h"

#include <cmath>

#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "ship/Ship.h"

namespace dl {

Swipe::Swipe() {
    WantFrameUpdates();
}

void Swipe::Start() {
    // Overwrites its own input, so it must run once: 20 on a 1920-pixel-high display becomes 384.
    SWIPE_THRESHOLD =
        SWIPE_THRESHOLD * static_cast<float>(Owner().GetRuntime().Display().screenHeight) / 100.0f;
}

void Swipe::Update() {
    for (const Touch& touch : Owner().GetRuntime().Input().Touches()) {
        switch (touch.phase) {
        case TouchPhase::Began:
            fingerUp = fingerDown = touch.position;
            break;
        case TouchPhase::Moved:
            if (!detectSwipeOnlyAfterRelease) {
                fingerDown = touch.position;
                CheckSwipe();
            }
            break;
        case TouchPhase::Ended:
            fingerDown = touch.position;
            CheckSwipe();
            break;
        default:
            break;
        }
    }
}

void Swipe::CheckSwipe() {
    const float d = fingerDown.y - fingerUp.y;
    if (!(std::fabs(d) > SWIPE_THRESHOLD))
        return;
    // Downward means falling y: from 900 to 500, d is -400.
    if (d < 0)
        OnSwipeDown();
    // Reached only past the threshold, so smaller moves add up until they count.
    fingerUp = fingerDown;
}

void Swipe::OnSwipeDown() {
    Log("Swipe Down");
    if (Ship* ship = ShipReference.Get())
        ship->SlowDown();
}

} // namespace dl
