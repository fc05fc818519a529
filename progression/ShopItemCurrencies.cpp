/*
 * Shows one currency pack and credits its amount when the purchase button reports its product as
 * bought. The purchase listener is attached on enable and stays through disabling until the item
 * is destroyed, so a purchase that completes while the shop is hidden can still be credited. The
 * sliced update that sizes the item runs only between enable and disable.
 */
#include "progression/ShopItemCurrencies.h"

#include <algorithm>
#include <cmath>

#include "core/UpdateManager.h"
#include "platform/Camera.h"
#include "platform/Image.h"
#include "platform/SceneObject.h"
#include "platform/Store.h"
#include "platform/TextLabel.h"
#include "core/Saturating.h"
#include "progression/Variables.h"

namespace dl {

void ShopItemCurrencies::Start() {
    if (nameText)
        nameText->SetText(packageName);
    if (contentText)
        contentText->SetInteger(amount, {}, " COINS");
    if (iconImage)
        iconImage->sprite = currencyIcon;
    // Read once, so the sizing does not follow a camera that moves later.
    if (Camera* camera = Camera::Main())
        cameraPosition_ = camera->Owner().Position();
}

void ShopItemCurrencies::OnEnable() {
    PurchaseButton* button = purchaseButton.Get();
    Store* store = Store::Current();
    // Enabling again with the same button skips this block; a second listener would credit each
    // purchase twice.
    if (button && listeningTo_.Get() != button) {
        listeningTo_ = button;
        listener_ = button->onPurchaseComplete.AddListener(
            [this](const StoreProduct& product) { OnPurchaseComplete(product); });
        // A purchase that completed while nobody could credit it is waiting for us.
        if (store)
            store->OfferPendingPurchases();
    }
    if (button && button->buttonType == PurchaseButton::ButtonType::Purchase && store &&
        store->IsInitialized())
        UpdateText();
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void ShopItemCurrencies::OnDisable() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void ShopItemCurrencies::OnDestroy() {
    // The listener captures this, so it must not outlive the item.
    if (PurchaseButton* button = listeningTo_.Get())
        button->onPurchaseComplete.RemoveListener(listener_);
}

void ShopItemCurrencies::UpdateText() {
    Store* store = Store::Current();
    PurchaseButton* button = purchaseButton.Get();
    if (!store || !button || !buttonText)
        return;
    if (const auto product = store->Product(button->productId))
        buttonText->SetText("BUY FOR\n<i>" + product->localizedPriceString + "</i>");
}

void ShopItemCurrencies::OnPurchaseComplete(const StoreProduct& product) {
    PurchaseButton* button = purchaseButton.Get();
    if (!button || product.id != button->productId)
        return;
    // Credited before the save request, so the new total is already in the globals when it is
    // made.
    Variables::Globals::premiumCurrency =
        SaturatingAdd(Variables::Globals::premiumCurrency, amount);
    Variables::SaveData(true);
}

void ShopItemCurrencies::BatchUpdate() {
    // Full size up to 0.4 units from the camera's x, then shrinking evenly to nothing at about
    // 0.73. At 0.6 units t is 0.6 and the scale 0.4.
    const float t = (std::fabs(Owner().Position().x - cameraPosition_.x) - 0.4f) * 3.0f;
    const float s = t < 0 ? 1.0f : 1.0f - std::min(t, 1.0f);
    scale_ = s;
    Owner().localScale = {s, s, s};
}

} // namespace dl
