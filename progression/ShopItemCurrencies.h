#pragma once
// One premium currency pack in the currency shop: its name, amount and the store's price on a
// purchase button. A completed purchase of its product credits the amount and saves.
#include <cstdint>
#include <string>

#include "core/IBatchUpdate.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace dl {

class Image;
class PurchaseButton;
class TextLabel;
struct StoreProduct;

class ShopItemCurrencies : public Component, public IBatchUpdate {
public:
    // --- configured in the scene ---
    std::string packageName;
    std::int32_t amount = 0;  // premium currency per purchase
    std::string currencyIcon; // sprite name
    Ref<PurchaseButton> purchaseButton;
    Ref<TextLabel> nameText;
    Ref<TextLabel> contentText;
    Ref<TextLabel> buttonText;
    Ref<Image> iconImage;

    // The purchase button's completion: credits `amount` for this pack's product only.
    void OnPurchaseComplete(const StoreProduct& product);
    // Puts the store's localised price on the button; unchanged when the store does not know
    // the product.
    void UpdateText();

    // Item size by its distance from the camera's x.
    void BatchUpdate() override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Vec3 cameraPosition_{};
    float scale_ = 1;
    Ref<PurchaseButton> listeningTo_;
    int listener_ = 0;
};

} // namespace dl
