#pragma once
// What a spawned row object is, as the ship's contact rules and the movers read it. The flags
// are set per template in the scene data; DestroyObstacle and ContainScore also change at run
// time (a pickup, a scored pass, a hit).
#include <memory>

#include "platform/Component.h"

namespace dl {

class GameTags : public Component {
public:
    bool Obstacle = false;          // hitting it damages the ship
    bool ContainScore = false;      // passing it still earns the pass score
    bool CheckPoint = false;        // banks the run's purse
    bool SpeedToken = false;        //
    bool SlowToken = false;         //
    bool CoinToken = false;         //
    bool DestroyObstacle = false;   // picked up: the mover removes it on its next pass
    bool StopAnimationShip = false; // read by the ship showcase

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;
};

} // namespace dl
