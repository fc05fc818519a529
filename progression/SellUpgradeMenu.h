#pragma once
// The dialog that sells one level of an upgrade back for half its common price.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Button;
class SceneObject;
class ShopItemUpgrades;
class StateMachine;
class TextLabel;

class SellUpgradeMenu : public Component {
public:
    // --- configured in the scene ---
    Ref<StateMachine> UIAnimator;
    Ref<TextLabel> nameText;
    Ref<TextLabel> contentText;
    Ref<TextLabel> commonPriceText;
    Ref<Button> downgradeButton;
    Ref<SceneObject> upgradeVisual;

    // Shows the level after the sale and the refund; opens the dialog from the ship menu, or
    // only refreshes it when it is already showing.
    void OpenSellUpgradeMenu(ShopItemUpgrades& item);
    void CloseSellUpgradeMenu();
    // Bound to the dialog's sell button.
    void SellUpgrade();

    [[nodiscard]] ShopItemUpgrades* Item() const { return shopItemUpgrades_.Get(); }

private:
    Ref<ShopItemUpgrades> shopItemUpgrades_;
    Vec3 scale_{450, 450, 450};
};

} // namespace dl
