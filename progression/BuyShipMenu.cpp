/*
 * Fills the ship dialog and carries out its purchases. OpenBuyShipMenu takes the ship id from the
 * selector's current page and keeps it in shipID_; Buy later charges for that id, so opening has
 * to come before buying. Names, prices and visuals come from ShipSelect lists indexed by the same
 * id, while balances and ownership live in Variables::Globals. Menu triggers are sent only after
 * shop::MenuIn has confirmed the state they start from.
 */
#include "progression/BuyShipMenu.h"

#include "platform/Button.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "core/MenuNames.h"
#include "progression/ShipScrollSelector.h"
#include "progression/ShipSelect.h"
#include "progression/ShopDialogs.h"
#include "progression/Variables.h"

namespace dl {

namespace {
// Returns null for a negative or too large index, so a list shorter than the others leaves its
// label as it was instead of being read out of bounds.
template <class T> const T* At(const std::vector<T>& list, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? &list[static_cast<std::size_t>(i)]
                                                               : nullptr;
}
} // namespace

void BuyShipMenu::Play(const AudioClipRef& clip) {
    if (SoundSource* source = UIAudioSource.Get())
        source->PlayOneShot(clip);
}

void BuyShipMenu::OpenBuyShipMenu() {
    ShipSelect* select = shipSelect.Get();
    ShipScrollSelector* selector = select ? select->shipScrollSelector.Get() : nullptr;
    if (!select || !selector)
        return;
    shipID_ = selector->currentPage;
    const bool owned = ShipSelect::Owned(shipID_);
    if (shipOwnedSlot)
        shipOwnedSlot->SetActive(owned);
    if (shipNotOwnedSlot)
        shipNotOwnedSlot->SetActive(!owned);
    const std::string* name = At(select->shipNames, shipID_);
    const std::string* description = At(select->shipDescriptions, shipID_);
    const std::int32_t* premium = At(select->premiumPrices, shipID_);
    const std::int32_t* common = At(select->commonPrices, shipID_);
    if (nameText && name)
        nameText->SetText(*name);
    if (descriptionText && description)
        descriptionText->SetText(*description);
    if (premiumPriceText && premium)
        premiumPriceText->SetInteger(*premium);
    if (commonPriceText && common)
        commonPriceText->SetInteger(*common);
    if (premiumBuyButton)
        premiumBuyButton->interactable = true;
    // A missing price also disables the button; a balance equal to the price is enough.
    if (commonBuyButton)
        commonBuyButton->interactable = common && Variables::Globals::commonCurrency >= *common;
    // The labels and buttons above are refreshed in whatever state the menu is; the trigger and
    // the model belong to opening from the ship menu.
    if (!shop::MenuIn(UIAnimator.Get(), MenuNames::ShipMenuState))
        return;
    UIAnimator->SetTrigger(MenuNames::BuyShipMenuOpen);
    const Ref<SceneObject>* visual = At(select->shipVisuals, shipID_);
    shop::ShowModel(shipVisual.Get(), visual ? visual->Get() : nullptr, scale_);
}

void BuyShipMenu::CloseBuyShipMenu() {
    if (shop::MenuIn(UIAnimator.Get(), MenuNames::BuyShipMenuState))
        UIAnimator->SetTrigger(MenuNames::BuyShipMenuClose);
}

void BuyShipMenu::BuyWithPremium() {
    Buy(true);
}
void BuyShipMenu::BuyWithCommon() {
    Buy(false);
}

void BuyShipMenu::Buy(bool premium) {
    ShipSelect* select = shipSelect.Get();
    if (!select)
        return;
    const std::int32_t* price = At(premium ? select->premiumPrices : select->commonPrices, shipID_);
    auto& list = Variables::Globals::shipList;
    if (!price || shipID_ < 0 || static_cast<std::size_t>(shipID_) >= list.size())
        return;
    // A reference, so the subtraction below changes the global balance itself.
    std::int64_t& balance =
        premium ? Variables::Globals::premiumCurrency : Variables::Globals::commonCurrency;
    if (balance < *price) {
        // Too little common currency ends here without a sound; too little premium currency leads
        // on to the premium currency menu.
        if (premium && shop::MenuIn(UIAnimator.Get(), MenuNames::BuyShipMenuState)) {
            Play(buttonSound);
            UIAnimator->SetTrigger(MenuNames::BuyPremiumMenu);
        }
        return;
    }
    if (list[static_cast<std::size_t>(shipID_)]) {
        Log("BuyShipMenu: ship " + std::to_string(shipID_) + " is owned already");
        return;
    }
    Play(buySound);
    // Balance and ownership both change before SaveData is called, so neither lags behind the
    // other at that point.
    balance -= *price;
    list[static_cast<std::size_t>(shipID_)] = true;
    Variables::SaveData(true);
    select->SelectShip(-1);
    CloseBuyShipMenu();
}

} // namespace dl
