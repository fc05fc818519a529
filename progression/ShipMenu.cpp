#include "progression/ShipMenu.h"

#include "platform/SceneObject.h"
#include "progression/ShopItemUpgrades.h"

namespace dl {

void ShipMenu::Start() {
    shopItems_.clear();
    if (SceneObject* content = upgradesContent.Get())
        for (SceneObject* child : content->Children())
            if (auto* item = child->GetComponent<ShopItemUpgrades>())
                shopItems_.emplace_back(item);
}

void ShipMenu::OnEnable() {
    // The first enable comes before Start has collected the items: nothing to refresh yet.
    if (!shopItems_.empty())
        if (ShopItemUpgrades* first = shopItems_.front().Get())
            first->UpdateAllItemsContent();
}

} // namespace dl
