// TEMPORARY, test-only stand-ins; see PendingDefinitions.h. Only what the presentation tests
// reach is here, with the guards and flag changes the real operations make.
#include "PendingDefinitions.h"

#include <cmath>

#include "core/GameFlow.h"
#include "platform/Time.h"

namespace dl {

void GameFlow::BatchUpdate() {}
void GameFlow::Start() {}
void GameFlow::OnDestroy() {}
void GameFlow::OnApplicationFocus(bool) {}

void GameFlow::PauseGame() {
    if (!Globals::gameIsRunning || Globals::gameIsPaused || Globals::gameIsResuming)
        return;
    ++testing::pending::pauseCalls;
    Time::SetTimeScale(0);
    Globals::gameIsPaused = true;
}

std::int64_t GameFlow::GetRespawnPrice() const {
    const int k = respawnCouter / 3;
    const auto power = static_cast<std::int64_t>(std::pow(10.0f, static_cast<float>(k)));
    const int factor[] = {1, 2, 5};
    return factor[respawnCouter % 3] * power;
}

} // namespace dl
