/*
 * Shows an upgrade's next level and prices and passes a purchase on to the item itself; no balance
 * is touched here. OpenBuyUpgradeMenu stores the item in shopItemUpgrades_, and both buy methods
 * act on that stored item and do nothing when the reference is empty. Whether a purchase may
 * happen is read from the item's canPremiumBuy and canCommonBuy flags.
 */
#include "progression/BuyUpgradeMenu.h"

#include "platform/Button.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "core/MenuNames.h"
#include "progression/ShopDialogs.h"
#include "progression/ShopItemUpgrades.h"

namespace dl {

namespace {
// The model of an item: the first child of the first child of its visual holder.
const SceneObject* ModelOf(const ShopItemUpgrades& item) {
    const SceneObject* visual = item.upgradeVisual.Get();
    // Each step passes a null on, so an item without a visual yields no model.
    const SceneObject* slot = visual ? visual->Child(0) : nullptr;
    return slot ? slot->Child(0) : nullptr;
}
} // namespace

void BuyUpgradeMenu::Play(const AudioClipRef& clip) {
    if (SoundSource* source = UIAudioSource.Get())
        source->PlayOneShot(clip);
}

void BuyUpgradeMenu::OpenBuyUpgradeMenu(ShopItemUpgrades& item) {
    // Stored before the state check below, so the buy methods follow this item even when no
    // trigger is sent.
    shopItemUpgrades_ = &item;
    if (nameText)
        nameText->SetText(item.upgradeName);
    // The label names the level to be bought, not the one reached: an item at level 3 shows 4.
    if (contentText)
        contentText->SetInteger(static_cast<std::int64_t>(item.currentLvl) + 1, item.content + " ");
    if (descriptionText)
        descriptionText->SetText(item.description);
    if (premiumPriceText)
        premiumPriceText->SetInteger(item.premiumPrice);
    if (commonPriceText)
        commonPriceText->SetInteger(item.commonPrice);
    // Premium stays pressable: without enough premium currency it leads to the currency shop.
    if (premiumBuyButton)
        premiumBuyButton->interactable = true;
    if (commonBuyButton)
        commonBuyButton->interactable = item.canCommonBuy;
    if (!shop::MenuIn(UIAnimator.Get(), MenuNames::ShipMenuState))
        return;
    UIAnimator->SetTrigger(MenuNames::BuyUpgradeMenuOpen);
    shop::ShowModel(upgradeVisual.Get(), ModelOf(item), scale_);
}

void BuyUpgradeMenu::CloseBuyUpgradeMenu() {
    if (shop::MenuIn(UIAnimator.Get(), MenuNames::BuyUpgradeMenuState))
        UIAnimator->SetTrigger(MenuNames::BuyUpgradeMenuClose);
}

void BuyUpgradeMenu::BuyWithPremium() {
    ShopItemUpgrades* item = shopItemUpgrades_.Get();
    if (!item)
        return;
    // The menu state matters only for the way to the currency shop, not for the purchase.
    if (item->canPremiumBuy) {
        Play(upgradeSound);
        item->BuyWithPremium();
    } else if (shop::MenuIn(UIAnimator.Get(), MenuNames::BuyUpgradeMenuState)) {
        Play(buttonSound);
        UIAnimator->SetTrigger(MenuNames::BuyPremiumMenu);
    }
}

void BuyUpgradeMenu::BuyWithCommon() {
    ShopItemUpgrades* item = shopItemUpgrades_.Get();
    // The flag is read again at the press, since it may have changed after the button was set up.
    if (!item || !item->canCommonBuy)
        return;
    Play(upgradeSound);
    item->BuyWithCommon();
}

} // namespace dl
