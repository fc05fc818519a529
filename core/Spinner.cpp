/*
 * Turns its owner a little on each scheduler pass, registered from Start until OnDestroy.
 */
#include "core/Spinner.h"

#include "core/UpdateManager.h"
#include "platform/SceneObject.h"

namespace dl {

void Spinner::Start() {
    drivenSlot = Owner();
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void Spinner::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void Spinner::BatchUpdate() {
    SceneObject* slot = drivenSlot.Get();
    if (!slot || (speedX == 0 && speedY == 0 && speedZ == 0))
        return;
    // Rates are per second: speedY 90 with a deltaTime of 0.02 adds 1.8 degrees.
    slot->localEulerAngles += Vec3{speedX, speedY, speedZ} * UpdateManager::deltaTime;
}

} // namespace dl
