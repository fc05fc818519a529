#include "core/ObstacleColliderHandler.h"

#include "platform/BoxTrigger.h"
#include "platform/SceneObject.h"

namespace dl {

// Gathered and applied at creation rather than at the first Start, so a freshly spawned row
// never takes part in the contact test of the frame it appears in.
void ObstacleColliderHandler::Awake() {
    boxColliders.clear();
    Owner().ForEachComponent<BoxTrigger>([&](BoxTrigger& box) { boxColliders.emplace_back(&box); });
    SetCollision(collisionsActive);
}

void ObstacleColliderHandler::SetCollision(bool active) {
    for (const auto& ref : boxColliders)
        if (BoxTrigger* box = ref.Get())
            box->SetEnabled(active);
    collisionsActive = active;
}

std::unique_ptr<Component> ObstacleColliderHandler::Clone() const {
    auto copy = std::make_unique<ObstacleColliderHandler>(collisionsActive);
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
