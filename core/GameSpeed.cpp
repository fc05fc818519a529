#include "core/GameSpeed.h"

#include "core/GameFlow.h"
#include "core/UpdateManager.h"

namespace dl {

void GameSpeed::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void GameSpeed::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void GameSpeed::BatchUpdate() {
    const float dt = UpdateManager::deltaTime;
    // The square of the speed grows by 0.8 per second of play; no ramp behind the menu.
    if (GameFlow::CurrentRunState() == RunState::Playing && Globals::speed > 0)
        Globals::speed += dt * 0.4f / Globals::speed;
    Globals::smoothedSpeed += (Globals::speed - Globals::smoothedSpeed) * dt * 5.0f;
}

} // namespace dl
