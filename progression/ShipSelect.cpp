#include "progression/ShipSelect.h"

#include <string>

#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScrollSnap.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "progression/ShipScrollSelector.h"
#include "progression/Variables.h"
#include "ship/Ship.h"

namespace dl {

void ShipSelect::Start() {
    ship_ = Owner().GetComponent<Ship>();
}

bool ShipSelect::Known(int shipID) const {
    return shipID >= 0 && static_cast<std::size_t>(shipID) < ships.size() &&
           static_cast<std::size_t>(shipID) < shipNames.size();
}

bool ShipSelect::Owned(int shipID) {
    const auto& list = Variables::Globals::shipList;
    return shipID >= 0 && static_cast<std::size_t>(shipID) < list.size() &&
           list[static_cast<std::size_t>(shipID)];
}

void ShipSelect::SelectShip(int shipID) {
    const bool fromPage = shipID == -1;
    ShipScrollSelector* selector = shipScrollSelector.Get();
    if (fromPage) {
        if (!selector)
            return;
        shipID = selector->currentPage;
    }
    // A saved id from a damaged or edited save, or more ships owned than the hangar has.
    if (!Known(shipID)) {
        Log("ShipSelect: no ship " + std::to_string(shipID) + " in the hangar");
        return;
    }
    if (fromPage && UIShipScroll)
        UIShipScroll->SetCurrentPage(shipID);
    if (lockIconToggle)
        lockIconToggle->SetIsOn(!Owned(shipID));
    if (shipNameText)
        shipNameText->SetText(shipNames[static_cast<std::size_t>(shipID)]);
    if (fromPage) {
        if (shipID == Variables::Globals::shipID)
            return;
    } else {
        if (selector && selector->currentPage == Variables::Globals::shipID)
            return;
        if (ScrollSnap* scroll = UIShipScroll.Get()) {
            scroll->startingPage = shipID;
            scroll->GoToPage(shipID);
        }
    }
    if (Owned(shipID))
        ChangeShip(shipID);
}

void ShipSelect::ChangeShip(int shipID) {
    if (!Known(shipID))
        return;
    Variables::Globals::shipID = shipID;
    SceneObject& self = Owner();
    Runtime& runtime = self.GetRuntime();
    const auto& children = self.Children();
    // The old model goes out of play at once: left active until the end of the frame, its
    // collision volume would meet the new model's at the same spot, and the ship's contact
    // rules would switch the new model's volume off.
    for (std::size_t i = children.size(); i-- > 0;) {
        children[i]->SetActive(false);
        runtime.Destroy(*children[i]);
    }
    if (const TemplateRef& model = ships[static_cast<std::size_t>(shipID)]) {
        SceneObject& copy = runtime.Instantiate(model, &self, Vec3{});
        copy.SetEulerAngles({});
        if (Ship* ship = ship_.Get())
            ship->AttachShip(copy);
    }
    Variables::SaveData(false);
}

} // namespace dl
