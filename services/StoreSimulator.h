#pragma once
// A store that runs on this machine: a configured catalogue, an initialisation that succeeds
// or fails, and purchases whose outcome a test (or a developer) scripts: completed, declined,
// cancelled by the player, or held until released. Outcomes arrive a configurable number of
// frames later through the runtime's main-thread queue, or at once when no runtime runs.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Store.h"

namespace dl {

class StoreSimulator : public Store {
public:
    explicit StoreSimulator(std::vector<StoreProduct> catalogue);
    ~StoreSimulator() override;

    // Fetching the catalogue; until it succeeds, products are unknown and purchases fail.
    void Initialize(bool succeed = true);

    enum class Outcome { Complete, Decline, Cancel };
    // The outcome of the next purchase (then back to Complete).
    void ScriptNextPurchase(Outcome outcome) { scripted_.push_back(outcome); }
    // Frames between a purchase and its outcome (0: delivered inside InitiatePurchase).
    void SetLatencyFrames(int frames) { latencyFrames_ = frames < 0 ? 0 : frames; }
    // While held, outcomes wait for ReleasePurchases (the player looking at the pay sheet).
    void HoldPurchases(bool hold) { hold_ = hold; }
    void ReleasePurchases();

    // Completed purchases no listener has taken yet.
    [[nodiscard]] std::size_t UnprocessedCount() const { return unprocessed_.size(); }
    [[nodiscard]] const std::vector<std::string>& Owned() const { return owned_; }

    // --- Store ---
    [[nodiscard]] bool IsInitialized() const override { return initialized_; }
    [[nodiscard]] std::optional<StoreProduct> Product(std::string_view id) const override;
    void InitiatePurchase(std::string_view productId) override;
    void RestorePurchases() override;
    ListenerId Subscribe(PurchaseListener listener) override;
    void Unsubscribe(ListenerId id) override;
    void OfferPendingPurchases() override;

private:
    struct Pending {
        StoreProduct product;
        Outcome outcome;
    };
    void Deliver(Pending p);
    void After(int frames, std::function<void(StoreSimulator&)> work);
    void OfferUnprocessed();
    void Fail(const StoreProduct& product, PurchaseFailureReason reason);

    std::vector<StoreProduct> catalogue_;
    bool initialized_ = false;
    std::deque<Outcome> scripted_;
    int latencyFrames_ = 1;
    bool hold_ = false;
    bool inProgress_ = false;
    std::vector<Pending> held_;
    std::vector<StoreProduct> unprocessed_;
    std::vector<std::string> owned_; // non-consumables bought
    struct Entry {
        ListenerId id;
        PurchaseListener listener;
    };
    std::vector<Entry> listeners_;
    ListenerId nextId_ = 1;
    // Routes delayed work to this instance only while it lives.
    std::shared_ptr<StoreSimulator*> self_;
};

} // namespace dl
