/*
 * Turns the scroll offset into a fractional page number, then switches, places and scales the ship
 * models to match. This runs on each batch update, but only while StopAnimationShip is set. The
 * swipe field carries the page to PlaceShips, so it has to be set first.
 */
#include "progression/ShipShowCase.h"

#include <algorithm>
#include <cmath>

#include "core/GameTags.h"
#include "core/UpdateManager.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"

namespace dl {

void ShipShowCase::Start() {
    count_ = Ships.size();
    PlaceShips();
    BatchUpdate();
}

void ShipShowCase::OnEnable() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void ShipShowCase::OnDisable() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void ShipShowCase::PlaceShips() {
    for (std::size_t i = 0; i < count_ && i < Ships.size(); ++i) {
        SceneObject* model = Ships[i].Get();
        if (!model)
            continue;
        const float x = swipe - 4.0f * static_cast<float>(i);
        // The selected model has x = 0 and theta 1.575, about a quarter turn, so it sits at the
        // top with y near 3. Each page further on turns the model back by one radian.
        const float theta = (x + 6.3f) / 180.0f * 45.0f;
        model->localPosition = {size * a * std::cos(theta), size * b * std::sin(theta), 0};
    }
}

void ShipShowCase::BatchUpdate() {
    GameTags* tags = Gametags.Get();
    if (!tags || !tags->StopAnimationShip)
        return;
    // An offset of -2800 gives page 2; between pages the value is fractional.
    if (ScreenRect* slot = ScrollSlot.Get())
        selectedID = slot->anchoredPosition.x / -kPageUnits;
    swipe = 4.0f * selectedID;
    const int k = static_cast<int>(selectedID); // toward zero
    for (std::size_t i = 0; i < count_ && i < Ships.size(); ++i)
        if (SceneObject* model = Ships[i].Get()) {
            // At selectedID 1.6, k is 1 and models 0 to 3 are active.
            const bool near = std::abs(static_cast<int>(i) - k) < 3;
            if (model->ActiveSelf() != near)
                model->SetActive(near);
        }
    PlaceShips();
    for (std::size_t i = 0; i < count_ && i < Ships.size(); ++i)
        if (SceneObject* model = Ships[i].Get()) {
            const float y = model->localPosition.y;
            if (y < 3.0f) {
                // Uses the y just written by PlaceShips: 2.5 and above is full size, 1.63 (one
                // page on) about 0.65, and 0 or below vanishes.
                const float s = std::min(std::max(y / 2.5f, 0.0f), 1.0f);
                model->localScale = {s, s, s};
            }
        }
}

} // namespace dl
