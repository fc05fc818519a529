#pragma once
// The in-app store: a catalogue of products with the store's localised prices, purchases that
// complete later (or fail, or are cancelled by the player), and the purchase button that the
// currency shop's packs carry.
//
// A completed purchase stays unprocessed until a listener takes it (returns true from
// PurchaseListener::completed). An unprocessed purchase is offered again to every listener that
// subscribes later, so a purchase that completes while its shop screen is closed, or that the
// game had no chance to credit, is never lost.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/UiEvent.h"

namespace dl {

class Button;

enum class ProductType { Consumable, NonConsumable };

struct StoreProduct {
    std::string id;
    ProductType type = ProductType::Consumable;
    std::string localizedPriceString; // as the store shows it, e.g. "0,99 €"
    std::string localizedTitle;
};

enum class PurchaseFailureReason {
    PurchasingUnavailable, // the store is not initialised or purchases are off on this device
    ExistingPurchasePending,
    ProductUnavailable, // no such product in the catalogue
    PaymentDeclined,
    UserCancelled,
    Unknown,
};

[[nodiscard]] std::string_view ToString(PurchaseFailureReason reason);

struct PurchaseListener {
    // Returns true once the purchase has been credited; false leaves it pending.
    std::function<bool(const StoreProduct&)> completed;
    std::function<void(const StoreProduct&, PurchaseFailureReason)> failed;
};

class Store {
public:
    virtual ~Store();

    // The store the game talks to, or nullptr when there is none.
    [[nodiscard]] static Store* Current();
    static void SetCurrent(Store* store);

    // True once the catalogue has been fetched; products and purchases need it.
    [[nodiscard]] virtual bool IsInitialized() const = 0;
    // The product with this id, or nothing (unknown id, or not initialised).
    [[nodiscard]] virtual std::optional<StoreProduct> Product(std::string_view id) const = 0;
    // Starts a purchase; its outcome reaches the listeners later.
    virtual void InitiatePurchase(std::string_view productId) = 0;
    // Asks the store to deliver owned non-consumables again (a new device, a reinstall).
    virtual void RestorePurchases() = 0;

    using ListenerId = int;
    // A new listener is offered the purchases still unprocessed at once.
    virtual ListenerId Subscribe(PurchaseListener listener) = 0;
    virtual void Unsubscribe(ListenerId id) = 0;
    // Offers the unprocessed purchases to the listeners again (after one has become able to
    // take them).
    virtual void OfferPendingPurchases() = 0;
};

// The store's button for one product. It sits beside a Button on the same object: a press of
// that button starts the purchase (or the restore); the outcome for its product arrives as
// onPurchaseComplete / onPurchaseFailed while the button is enabled.
class PurchaseButton : public Component {
public:
    enum class ButtonType { Purchase, Restore };

    std::string productId;
    ButtonType buttonType = ButtonType::Purchase;
    UiEvent<const StoreProduct&> onPurchaseComplete;
    UiEvent<const StoreProduct&, PurchaseFailureReason> onPurchaseFailed;

    // What a press does. Ignored when there is no store.
    void Press();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Ref<Button> button_;
    int clickListener_ = 0;
    Store::ListenerId subscription_ = 0;
    Store* subscribedTo_ = nullptr;
};

} // namespace dl
