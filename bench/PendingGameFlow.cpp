// TEMPORARY, benchmark-only: GameFlow's run operations arrive with the `gameplay` branch; these
// stand-ins let the benchmark binary link until then. Delete this file when it is merged.
#include <cmath>

#include "core/GameFlow.h"

namespace dl {

void GameFlow::BatchUpdate() {}
void GameFlow::Start() {}
void GameFlow::OnDestroy() {}
void GameFlow::OnApplicationFocus(bool) {}
void GameFlow::PauseGame() {}

std::int64_t GameFlow::GetRespawnPrice() const {
    const int factor[] = {1, 2, 5};
    return factor[respawnCouter % 3] *
           static_cast<std::int64_t>(std::pow(10.0f, static_cast<float>(respawnCouter / 3)));
}

} // namespace dl
