/*
 * Holds the pointer to the current store and ties a button object to a product in it.
 * PurchaseButton hooks Press to the Button in Awake, while purchase results reach it through a
 * subscription made in OnEnable and dropped in OnDisable. Press only starts a purchase or restore;
 * the outcome comes back through the listener, whose bool result tells the store whether the
 * purchase was handled.
 */
#include "platform/Store.h"

#include "platform/Button.h"
#include "platform/SceneObject.h"

namespace dl {
namespace {
Store* g_store = nullptr;
} // namespace

std::string_view ToString(PurchaseFailureReason reason) {
    switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable:
        return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending:
        return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable:
        return "ProductUnavailable";
    case PurchaseFailureReason::PaymentDeclined:
        return "PaymentDeclined";
    case PurchaseFailureReason::UserCancelled:
        return "UserCancelled";
    case PurchaseFailureReason::Unknown:
        break;
    }
    return "Unknown";
}

Store::~Store() {
    // Clears the pointer only when it names this store, so destroying a replaced one leaves its
    // successor current.
    if (g_store == this)
        g_store = nullptr;
}

Store* Store::Current() {
    return g_store;
}
void Store::SetCurrent(Store* store) {
    g_store = store;
}

void PurchaseButton::Press() {
    Store* store = Store::Current();
    if (!store)
        return;
    if (buttonType == ButtonType::Restore)
        store->RestorePurchases();
    else
        store->InitiatePurchase(productId);
}

void PurchaseButton::Awake() {
    if (Button* b = Owner().GetComponent<Button>()) {
        button_ = b;
        clickListener_ = b->onClick.AddListener([this] { Press(); });
    }
}

void PurchaseButton::OnEnable() {
    // Without a store at this moment there is no subscription, and one set later isn't picked up
    // until the next enable.
    Store* store = Store::Current();
    if (!store)
        return;
    subscribedTo_ = store;
    // Offers made while subscribing (purchases still unprocessed) arrive right here.
    subscription_ = store->Subscribe(
        PurchaseListener{[this](const StoreProduct& p) {
                             // Nobody to credit it: leave it pending rather than swallow it.
                             if (p.id != productId || onPurchaseComplete.ListenerCount() == 0)
                                 return false;
                             onPurchaseComplete.Invoke(p);
                             return true;
                         },
                         [this](const StoreProduct& p, PurchaseFailureReason reason) {
                             if (p.id == productId)
                                 onPurchaseFailed.Invoke(p, reason);
                         }});
}

void PurchaseButton::OnDisable() {
    // The store may have been replaced (or gone) since; only unsubscribe from a live one.
    if (subscribedTo_ && subscribedTo_ == Store::Current())
        subscribedTo_->Unsubscribe(subscription_);
    // Forgetting the store makes a second call, or one after an enable without a store, do
    // nothing.
    subscribedTo_ = nullptr;
    subscription_ = 0;
}

void PurchaseButton::OnDestroy() {
    // Null when Awake found no Button, and then there is no listener to take off.
    if (Button* b = button_.Get())
        b->onClick.RemoveListener(clickListener_);
}

} // namespace dl
