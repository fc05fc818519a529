/*
 * Keeps a snapshot of one upgrade's level, prices and permissions, and runs its purchases and
 * sales. The dialogs read that snapshot, so both open methods refresh it before passing the item
 * on. Every buy or sell goes through Transaction, which pays, saves, updates the ship's visuals,
 * refreshes the sibling items and then reopens or closes the dialog.
 */
#include "progression/ShopItemUpgrades.h"

#include <algorithm>
#include <cmath>

#include "core/UpdateManager.h"
#include "platform/Button.h"
#include "platform/Camera.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/GraphicsSettings.h"
#include "progression/BuyUpgradeMenu.h"
#include "progression/SellUpgradeMenu.h"
#include "progression/Variables.h"

namespace dl {

void ShopItemUpgrades::Start() {
    UpdateContent();
    if (nameText)
        nameText->SetText(upgradeName);
    if (descriptionText)
        descriptionText->SetText(description);
    if (Camera* camera = Camera::Main())
        cameraPosition_ = camera->Owner().Position();
}

void ShopItemUpgrades::OnEnable() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void ShopItemUpgrades::OnDisable() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void ShopItemUpgrades::UpdateContent() {
    // The level has to be read first because the prices depend on it. At level 2 the buying prices
    // are those for level 3, while priceDown is asked for level 2.
    currentLvl = Upgrades::CurrentLevel(upgrade);
    premiumPrice = Upgrades::PricePremium(upgrade, currentLvl + 1);
    commonPrice = Upgrades::PriceCommon(upgrade, currentLvl + 1);
    priceDown = Upgrades::PriceDown(upgrade, currentLvl);
    maxLvl = Upgrades::MaxLevel(upgrade);
    // 1 allows the premium purchase, 2 the common one and 3 both; with another value neither is
    // allowed.
    const std::int32_t check = Upgrades::UpgradeCheck(upgrade);
    canPremiumBuy = check == 1 || check == 3;
    canCommonBuy = check == 2 || check == 3;
    canSell = Upgrades::DowngradeCheck(upgrade);
    if (contentText)
        contentText->SetInteger(currentLvl, content + " ");
    // Below the top level the button stays usable even if neither currency can pay, so the dialog
    // can still be opened.
    if (upgradeButton)
        upgradeButton->interactable = canCommonBuy || currentLvl < maxLvl;
    if (downgradeButton)
        downgradeButton->interactable = canSell;
}

// Refreshes the siblings too, since a payment for one item may change what the others can afford.
// An item without a parent refreshes only itself.
void ShopItemUpgrades::UpdateAllItemsContent() {
    SceneObject* parent = Owner().Parent();
    if (!parent) {
        UpdateContent();
        return;
    }
    // By index: an item's refresh never adds or removes siblings, but stay safe if it does.
    for (std::size_t i = 0; i < parent->ChildCount(); ++i)
        if (SceneObject* child = parent->Child(i))
            if (auto* item = child->GetComponent<ShopItemUpgrades>())
                item->UpdateContent();
}

void ShopItemUpgrades::OpenBuyUpgradeMenu() {
    UpdateContent();
    BuyUpgradeMenu* menu = buyUpgradeMenu.Get();
    if (!menu)
        return;
    // Same condition as the upgrade button. Once the top level is bought and no common purchase is
    // allowed, this closes the dialog instead.
    if (canCommonBuy || currentLvl < maxLvl)
        menu->OpenBuyUpgradeMenu(*this);
    else
        menu->CloseBuyUpgradeMenu();
}

void ShopItemUpgrades::OpenSellUpgradeMenu() {
    UpdateContent();
    SellUpgradeMenu* menu = sellUpgradeMenu.Get();
    if (!menu)
        return;
    // When a sale leaves nothing more to sell, canSell is false after the refresh and the dialog
    // closes.
    if (canSell)
        menu->OpenSellUpgradeMenu(*this);
    else
        menu->CloseSellUpgradeMenu();
}

void ShopItemUpgrades::Transaction(bool premium, bool downgrade) {
    // The result is not needed: a refused purchase still saves and refreshes, which shows the
    // player the true state.
    Upgrades::PayForUpgrade(upgrade, premium, downgrade);
    Variables::SaveData(true);
    GraphicsSettings::UpdateShipUpgradeVisuals();
    UpdateAllItemsContent();
    if (downgrade)
        OpenSellUpgradeMenu();
    else
        OpenBuyUpgradeMenu();
}

void ShopItemUpgrades::BuyWithPremium() {
    Transaction(true, false);
}
void ShopItemUpgrades::BuyWithCommon() {
    Transaction(false, false);
}
void ShopItemUpgrades::SellUpgrade() {
    Transaction(false, true);
}

void ShopItemUpgrades::BatchUpdate() {
    // The scale is 1 within 0.4 units of the camera's x and falls to 0 at about 0.73; at 0.5 units
    // t is 0.3 and the scale 0.7.
    const float t = (std::fabs(Owner().Position().x - cameraPosition_.x) - 0.4f) * 3.0f;
    const float s = t < 0 ? 1.0f : 1.0f - std::min(t, 1.0f);
    scale_ = s;
    Owner().localScale = {s, s, s};
    if (SceneObject* visual = upgradeVisual.Get()) {
        // The visual is switched off once the item has all but vanished, and SetActive is called
        // only when that state changes.
        const bool shown = s > 0.01f;
        if (visual->ActiveSelf() != shown)
            visual->SetActive(shown);
    }
}

} // namespace dl
