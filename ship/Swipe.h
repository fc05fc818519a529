#pragma once
// Swipe detection on its own frame callback, in every run state: a finger that moves down the
// screen by more than the threshold spends a slow-down charge (the ship itself ignores the
// request outside play).
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Ship;

class Swipe : public Component {
public:
    Swipe();

    // Judges the movement since the swipe's start point; a swipe in either direction moves the
    // start point, so the next one is measured from there.
    void CheckSwipe();
    void OnSwipeDown();

    Vec2 fingerDown{};                        // the touch's latest position (screen pixels)
    Vec2 fingerUp{};                          // where the current swipe started
    bool detectSwipeOnlyAfterRelease = false; // configured: judge only when the finger lifts
    float SWIPE_THRESHOLD = 20; // configured in percent of the display height; pixels from start
    Ref<Ship> ShipReference;    // configured

protected:
    void Start() override;
    void Update() override;
};

} // namespace dl
