/*
 * Duplicates a tag component by copying each flag and the enabled state by hand; a flag left out
 * here would fall back to false in clones.
 */
#include "core/GameTags.h"

namespace dl {

std::unique_ptr<Component> GameTags::Clone() const {
    auto copy = std::make_unique<GameTags>();
    copy->Obstacle = Obstacle;
    copy->ContainScore = ContainScore;
    copy->CheckPoint = CheckPoint;
    copy->SpeedToken = SpeedToken;
    copy->SlowToken = SlowToken;
    copy->CoinToken = CoinToken;
    copy->DestroyObstacle = DestroyObstacle;
    copy->StopAnimationShip = StopAnimationShip;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
