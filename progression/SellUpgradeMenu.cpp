/*
 * Fills the sell dialog from fields the item has already computed and hands the sell click back to
 * that item, which carries out the sale. The item opens the dialog again after a sale while
 * canSell holds, so one method both opens and refreshes it.
 */
#include "progression/SellUpgradeMenu.h"

#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "core/MenuNames.h"
#include "progression/ShopDialogs.h"
#include "progression/ShopItemUpgrades.h"

namespace dl {

void SellUpgradeMenu::OpenSellUpgradeMenu(ShopItemUpgrades& item) {
    shopItemUpgrades_ = &item;
    if (nameText)
        nameText->SetText(item.upgradeName);
    // Shows the level left after the sale: at currentLvl 3 the label reads 2.
    if (contentText)
        contentText->SetInteger(static_cast<std::int64_t>(item.currentLvl) - 1, item.content + " ");
    if (commonPriceText)
        commonPriceText->SetInteger(item.priceDown);
    if (downgradeButton)
        downgradeButton->interactable = item.canSell;
    // An already open dialog stops here, with its texts refreshed but no second trigger or model
    // copy.
    if (!shop::MenuIn(UIAnimator.Get(), MenuNames::ShipMenuState))
        return;
    UIAnimator->SetTrigger(MenuNames::SellUpgradeMenuOpen);
    const SceneObject* visual = item.upgradeVisual.Get();
    const SceneObject* slot = visual ? visual->Child(0) : nullptr;
    shop::ShowModel(upgradeVisual.Get(), slot ? slot->Child(0) : nullptr, scale_);
}

void SellUpgradeMenu::CloseSellUpgradeMenu() {
    if (shop::MenuIn(UIAnimator.Get(), MenuNames::SellUpgradeMenuState))
        UIAnimator->SetTrigger(MenuNames::SellUpgradeMenuClose);
}

void SellUpgradeMenu::SellUpgrade() {
    if (ShopItemUpgrades* item = shopItemUpgrades_.Get())
        item->SellUpgrade();
}

} // namespace dl
