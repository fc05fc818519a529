#pragma once
// One upgrade in the ship menu's row: its name, description and level, a button that opens the
// buy dialog and one that opens the sell dialog. Items shrink as they scroll away from the
// middle of the screen.
#include <cstdint>
#include <string>

#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"
#include "progression/Upgrades.h"

namespace dl {

class BuyUpgradeMenu;
class Button;
class SceneObject;
class SellUpgradeMenu;
class TextLabel;

class ShopItemUpgrades : public Component, public IBatchUpdate {
public:
    // --- configured in the scene ---
    Ref<BuyUpgradeMenu> buyUpgradeMenu;
    Ref<SellUpgradeMenu> sellUpgradeMenu;
    EUpgrades upgrade = EUpgrades::BaseSpeed;
    std::string upgradeName;
    std::string content; // put in front of the level number
    std::string description;
    Ref<TextLabel> nameText;
    Ref<TextLabel> contentText;
    Ref<TextLabel> descriptionText;
    Ref<Button> upgradeButton;
    Ref<Button> downgradeButton;
    Ref<SceneObject> upgradeVisual; // its first child's first child is the model

    // --- computed by UpdateContent, read by the dialogs ---
    std::int32_t premiumPrice = 0; // of the next level
    std::int32_t commonPrice = 0;  // of the next level
    std::int32_t priceDown = 0;    // refund for the current level
    std::int32_t currentLvl = 0;
    std::int32_t maxLvl = 0;
    bool canPremiumBuy = false;
    bool canCommonBuy = false;
    bool canSell = false;

    // Recomputes the item from the catalogue and refreshes its level text and buttons.
    void UpdateContent();
    // UpdateContent on every item under this item's parent, in child order.
    void UpdateAllItemsContent();
    // Bound to upgradeButton / downgradeButton: open (or refresh) the dialog for this item, or
    // close it when there is nothing to buy or sell.
    void OpenBuyUpgradeMenu();
    void OpenSellUpgradeMenu();
    // Called by the dialogs: the transaction, then a save with a cloud attempt and a refresh.
    void BuyWithPremium();
    void BuyWithCommon();
    void SellUpgrade();

    // Item size by its distance from the camera's x.
    void BatchUpdate() override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Transaction(bool premium, bool downgrade);
    Vec3 cameraPosition_{};
    float scale_ = 1;
};

} // namespace dl
