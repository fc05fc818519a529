// TEMPORARY, test-only: GameFlow's run operations arrive with the `gameplay` branch; these
// stand-ins let the presentation tests link until then. Delete this file when it is merged
// (the tests read only the flags and the time scale, which the real operations set alike).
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
