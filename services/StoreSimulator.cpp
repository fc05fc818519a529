/*
 * Simulates a shop from purchase to hand-over. InitiatePurchase checks the request and fixes its
 * outcome, then the purchase is held or sent through After to Deliver, which reports a failure or
 * puts the product in unprocessed_. OfferUnprocessed offers that list to the listeners, and what
 * nobody takes stays for a later Subscribe, Initialize or OfferPendingPurchases.
 */
#include "services/StoreSimulator.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {

StoreSimulator::StoreSimulator(std::vector<StoreProduct> catalogue)
    : catalogue_(std::move(catalogue)), self_(std::make_shared<StoreSimulator*>(this)) {}

StoreSimulator::~StoreSimulator() {
    *self_ = nullptr;
}

void StoreSimulator::Initialize(bool succeed) {
    initialized_ = succeed;
    Log(succeed ? "Store: initialised with " + std::to_string(catalogue_.size()) + " products"
                : std::string("Store: initialisation failed: PurchasingUnavailable"));
    if (succeed)
        OfferUnprocessed();
}

std::optional<StoreProduct> StoreSimulator::Product(std::string_view id) const {
    if (!initialized_)
        return std::nullopt;
    for (const auto& p : catalogue_)
        if (p.id == id)
            return p;
    return std::nullopt;
}

void StoreSimulator::Fail(const StoreProduct& product, PurchaseFailureReason reason) {
    Log("Store: purchase of " + product.id + " failed: " + std::string(ToString(reason)));
    // By index over a copy: a listener may subscribe or unsubscribe while it is called.
    const auto listeners = listeners_;
    for (const auto& e : listeners)
        if (e.listener.failed)
            e.listener.failed(product, reason);
}

void StoreSimulator::InitiatePurchase(std::string_view productId) {
    // Failure listeners expect a product, so a refusal before the lookup succeeds reports one that
    // carries only the requested id.
    StoreProduct unknown;
    unknown.id = std::string(productId);
    if (!initialized_)
        return Fail(unknown, PurchaseFailureReason::PurchasingUnavailable);
    const auto product = Product(productId);
    if (!product)
        return Fail(unknown, PurchaseFailureReason::ProductUnavailable);
    if (inProgress_)
        return Fail(*product, PurchaseFailureReason::ExistingPurchasePending);
    // Reached only by accepted purchases, so a refused attempt leaves the scripted outcomes
    // untouched.
    Outcome outcome = Outcome::Complete;
    if (!scripted_.empty()) {
        outcome = scripted_.front();
        scripted_.pop_front();
    }
    // Stays set while the purchase is delayed or held, so a second one fails with
    // ExistingPurchasePending until Deliver runs.
    inProgress_ = true;
    Pending p{*product, outcome};
    if (hold_) {
        held_.push_back(std::move(p));
        return;
    }
    After(latencyFrames_,
          [p = std::move(p)](StoreSimulator& s) mutable { s.Deliver(std::move(p)); });
}

void StoreSimulator::ReleasePurchases() {
    // The list is taken out first: a listener may start a purchase during delivery, and while
    // hold_ is set that one lands in held_, not in the list being walked.
    auto held = std::move(held_);
    held_.clear();
    for (auto& p : held)
        Deliver(std::move(p));
}

// Each hop calls After again with one frame less: 2 posts 1, 1 posts 0, and 0 runs the work.
// Without a runtime the work runs at once, inside the call.
void StoreSimulator::After(int frames, std::function<void(StoreSimulator&)> work) {
    Runtime* runtime = Runtime::CurrentOrNull();
    if (frames <= 0 || !runtime) {
        work(*this);
        return;
    }
    // One hop through the main-thread queue per frame of latency.
    std::weak_ptr<StoreSimulator*> weak = self_;
    runtime->Post([weak, frames, work = std::move(work)]() mutable {
        auto self = weak.lock();
        if (self && *self)
            (*self)->After(frames - 1, std::move(work));
    });
}

void StoreSimulator::Deliver(Pending p) {
    // Cleared before any listener is called, so a listener can start the next purchase from its
    // callback.
    inProgress_ = false;
    switch (p.outcome) {
    case Outcome::Decline:
        return Fail(p.product, PurchaseFailureReason::PaymentDeclined);
    case Outcome::Cancel:
        return Fail(p.product, PurchaseFailureReason::UserCancelled);
    case Outcome::Complete:
        break;
    }
    Log("Store: purchase of " + p.product.id + " completed");
    // Non-consumables are remembered once for RestorePurchases, however often they are bought;
    // other types are not restored.
    if (p.product.type == ProductType::NonConsumable &&
        std::find(owned_.begin(), owned_.end(), p.product.id) == owned_.end())
        owned_.push_back(p.product.id);
    unprocessed_.push_back(std::move(p.product));
    OfferUnprocessed();
}

void StoreSimulator::OfferUnprocessed() {
    // Each purchase goes to the listeners in turn until one takes it.
    for (std::size_t i = 0; i < unprocessed_.size();) {
        // A copy, since a listener may cause unprocessed_ to change while it holds the product.
        const StoreProduct product = unprocessed_[i];
        bool taken = false;
        // Also a copy, so subscribing or unsubscribing in a callback does not disturb the loop;
        // the change counts from the next product on. After an erase the index stays put, because
        // the next product has moved into its place.
        const auto listeners = listeners_;
        for (const auto& e : listeners)
            if (e.listener.completed && e.listener.completed(product)) {
                taken = true;
                break;
            }
        if (taken)
            unprocessed_.erase(unprocessed_.begin() + static_cast<long>(i));
        else
            ++i;
    }
}

void StoreSimulator::RestorePurchases() {
    if (!initialized_) {
        Log("Store: restore failed: PurchasingUnavailable");
        return;
    }
    // Restored products go through the same offer as new purchases, so listeners receive them via
    // completed.
    for (const auto& id : owned_)
        if (auto product = Product(id))
            unprocessed_.push_back(*product);
    Log("Store: restored " + std::to_string(owned_.size()) + " purchases");
    OfferUnprocessed();
}

Store::ListenerId StoreSimulator::Subscribe(PurchaseListener listener) {
    const ListenerId id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    // A new listener is offered waiting purchases before its id is returned, so its callback can
    // run inside Subscribe.
    if (initialized_)
        OfferUnprocessed();
    return id;
}

void StoreSimulator::OfferPendingPurchases() {
    if (initialized_)
        OfferUnprocessed();
}

void StoreSimulator::Unsubscribe(ListenerId id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

} // namespace dl
