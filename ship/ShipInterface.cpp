#include "ship/ShipInterface.h"

#include "platform/BoxTrigger.h"
#include "platform/SceneObject.h"
#include "ship/Ship.h"

namespace dl {

void ShipInterface::Start() {
    if (SceneObject* parent = Owner().Parent())
        shipScript = parent->GetComponent<Ship>();
    Owner().localEulerAngles = {};
    Owner().localPosition = {};
}

void ShipInterface::OnTriggerEnter(BoxTrigger& other) {
    if (Ship* ship = shipScript.Get())
        ship->OnCollision(other);
}

void ShipInterface::SetParticleLength(float) {}
void ShipInterface::SetMaterials(const std::shared_ptr<const Material>&) {}

} // namespace dl
