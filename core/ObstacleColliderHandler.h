#pragma once
// Switches the trigger volumes of one row object on and off. Templates normally leave them off
// so that only the rows near the ship take part in contact tests; the obstacle mover switches
// them on once a row comes within reach.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class BoxTrigger;

class ObstacleColliderHandler : public Component {
public:
    ObstacleColliderHandler() { boxColliders.reserve(kUsualBoxes); }
    explicit ObstacleColliderHandler(bool active) : collisionsActive(active) {
        boxColliders.reserve(kUsualBoxes);
    }

    // Enables or disables every gathered volume and records the state.
    void SetCollision(bool active);

    // Room for a row's boxes from the start, so a kept row's first wake does not allocate.
    static constexpr std::size_t kUsualBoxes = 4;

    bool collisionsActive = false; // configured per template
    std::vector<Ref<BoxTrigger>> boxColliders;

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

protected:
    void Awake() override;
};

} // namespace dl
