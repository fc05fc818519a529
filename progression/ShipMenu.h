#pragma once
// The ship menu's row of upgrade items: refreshes them all whenever the menu is shown.
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class SceneObject;
class ShopItemUpgrades;

class ShipMenu : public Component {
public:
    Ref<SceneObject> upgradesContent; // the parent of the items, configured in the scene

    [[nodiscard]] const std::vector<Ref<ShopItemUpgrades>>& ShopItems() const { return shopItems_; }

protected:
    void Start() override;
    void OnEnable() override;

private:
    std::vector<Ref<ShopItemUpgrades>> shopItems_;
};

} // namespace dl
