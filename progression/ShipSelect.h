#pragma once
// The hangar's ship selector, beside the player ship controller: shows the name and lock state
// of the ship on the current page and makes an owned ship the one the player flies.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Template.h"

namespace dl {

class SceneObject;
class ScrollSnap;
class Ship;
class ShipScrollSelector;
class TextLabel;
class Toggle;

class ShipSelect : public Component {
public:
    // --- configured in the scene; the lists are indexed by ship id ---
    Ref<TextLabel> shipNameText;
    Ref<ScrollSnap> UIShipScroll;
    Ref<ShipScrollSelector> shipScrollSelector;
    Ref<Toggle> lockIconToggle; // on: not owned
    std::vector<TemplateRef> ships;
    std::vector<std::string> shipNames;
    std::vector<std::string> shipDescriptions;
    std::vector<std::int32_t> premiumPrices;
    std::vector<std::int32_t> commonPrices;
    std::vector<Ref<SceneObject>> shipVisuals;

    // Shows a ship and, if it is owned, flies it. -1: the page selector's page. An explicit
    // id (the saved ship at start-up) also scrolls the hangar to it. Ids the hangar has no
    // ship for are ignored.
    void SelectShip(int shipID);
    // Makes ship `shipID` the player's ship: a new model under the ship, then a local save.
    void ChangeShip(int shipID);

    // True when the configured lists have an entry for `shipID`.
    [[nodiscard]] bool Known(int shipID) const;
    // True when the player's ship list marks `shipID` owned.
    [[nodiscard]] static bool Owned(int shipID);

protected:
    void Start() override;

private:
    Ref<Ship> ship_;
};

} // namespace dl
