#pragma once
// The ship as the run sees it: the protection after a paid resume. The ship (ship/Ship) is the
// one; GameFlow holds it by this base, so the run needs nothing of the ship folder.
#include "platform/Component.h"
#include "platform/Routine.h"

namespace dl {

class RunShip : public Component {
public:
    // Flashes on real time for about `time` seconds while no hit counts. The caller starts the
    // routine (on an object of its choice).
    virtual Routine ShipInvincible(float time) = 0;
};

} // namespace dl
