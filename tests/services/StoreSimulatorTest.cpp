// The embedded store and the purchase button.
#include "services/StoreSimulator.h"

#include <gtest/gtest.h>

#include "platform/Button.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

// Exercises the simulated store and the button component that buys from it. A purchase is started
// by product id, its outcome is scripted, delayed or held, and subscribed listeners are told of
// it. A listener's return value says whether it took a completed purchase; one that nobody took
// stays with the store and is offered to later listeners. The store fixture makes its store the
// current one, which the button tests build on by adding a scene object with a button.
std::vector<StoreProduct> Catalogue() {
    return {{"coins_500", ProductType::Consumable, "0,99 €", "500 coins"},
            {"coins_2000", ProductType::Consumable, "2,99 €", "2000 coins"},
            {"no_ads", ProductType::NonConsumable, "1,99 €", "No ads"}};
}

// Records what a listener hears; takes completions unless told not to.
struct Ear {
    std::vector<std::string> heard;
    bool take = true;
    // The callbacks hold a pointer to this Ear, so it must stay in place while the store can still
    // call them. They read take at the moment of the call.
    PurchaseListener Listener() {
        return {[this](const StoreProduct& p) {
                    heard.push_back("completed " + p.id);
                    return take;
                },
                [this](const StoreProduct& p, PurchaseFailureReason r) {
                    heard.push_back("failed " + p.id + " " + std::string(ToString(r)));
                }};
    }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { Store::SetCurrent(&store); }
    // The current store is a shared pointer to a fixture member, so it is cleared before that
    // member is destroyed.
    void TearDown() override { Store::SetCurrent(nullptr); }
    LogCapture log;
    StoreSimulator store{Catalogue()};
    Ear ear;
};

TEST_F(StoreTest, NothingIsForSaleBeforeInitialisation) {
    store.Subscribe(ear.Listener());
    EXPECT_FALSE(store.IsInitialized());
    EXPECT_FALSE(store.Product("coins_500"));
    // The refusal arrives inside the call and carries the requested id, even though the store
    // offers no product yet.
    store.InitiatePurchase("coins_500");
    store.Initialize(false);
    EXPECT_FALSE(store.IsInitialized());
    store.InitiatePurchase("coins_500");
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"failed coins_500 PurchasingUnavailable",
                                                   "failed coins_500 PurchasingUnavailable"}));
    store.Initialize();
    ASSERT_TRUE(store.Product("coins_500"));
    EXPECT_EQ(store.Product("coins_500")->localizedPriceString, "0,99 €");
    EXPECT_FALSE(store.Product("coins_999"));
}

TEST_F(StoreTest, ScriptedOutcomesReachTheListeners) {
    store.Initialize();
    store.SetLatencyFrames(0);
    store.Subscribe(ear.Listener());
    // Scripts are used up in order, one for each purchase: the first is declined, the second
    // cancelled, and the third, with none left, completes.
    store.ScriptNextPurchase(StoreSimulator::Outcome::Decline);
    store.ScriptNextPurchase(StoreSimulator::Outcome::Cancel);
    for (int i = 0; i < 3; ++i)
        store.InitiatePurchase("coins_500");
    store.InitiatePurchase("coins_999");
    EXPECT_EQ(ear.heard, (std::vector<std::string>{
                             "failed coins_500 PaymentDeclined", "failed coins_500 UserCancelled",
                             "completed coins_500", "failed coins_999 ProductUnavailable"}));
    EXPECT_TRUE(log.Contains("Store: purchase of coins_500 completed"));
    EXPECT_EQ(store.UnprocessedCount(), 0u);
}

TEST_F(StoreTest, OutcomesArriveFramesLaterOnTheMainThread) {
    Runtime rt;
    HeadlessDriver driver(rt);
    store.Initialize();
    // With a latency of 2, the first frame brings nothing and the second brings the completion.
    // The refusal of an overlapping purchase does not wait for a frame.
    store.SetLatencyFrames(2);
    store.Subscribe(ear.Listener());
    store.InitiatePurchase("coins_500");
    store.InitiatePurchase("coins_2000"); // one at a time
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"failed coins_2000 ExistingPurchasePending"}));
    driver.Step();
    EXPECT_EQ(ear.heard.size(), 1u);
    driver.Step();
    EXPECT_EQ(ear.heard.back(), "completed coins_500");
}

TEST_F(StoreTest, AHeldPurchaseWaitsForRelease) {
    store.Initialize();
    store.Subscribe(ear.Listener());
    store.HoldPurchases(true);
    store.InitiatePurchase("coins_500");
    EXPECT_TRUE(ear.heard.empty());
    // Releasing delivers the held outcome within this call, with no frame run.
    store.ReleasePurchases();
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"completed coins_500"}));
}

TEST_F(StoreTest, APurchaseNobodyTookIsOfferedAgainLater) {
    store.Initialize();
    store.SetLatencyFrames(0);
    ear.take = false;
    const auto id = store.Subscribe(ear.Listener());
    store.InitiatePurchase("coins_2000");
    // The ear heard of the purchase but returned false, so it remains unprocessed.
    EXPECT_EQ(store.UnprocessedCount(), 1u);
    store.Unsubscribe(id);
    Ear later;
    // Subscribing is itself what triggers the new offer.
    store.Subscribe(later.Listener());
    EXPECT_EQ(later.heard, (std::vector<std::string>{"completed coins_2000"}));
    EXPECT_EQ(store.UnprocessedCount(), 0u);
    Ear third;
    store.Subscribe(third.Listener());
    EXPECT_TRUE(third.heard.empty()); // taken once, never twice
}

class PurchaseButtonTest : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so the store is current and initialised before the purchase
        // button is added.
        StoreTest::SetUp();
        store.Initialize();
        store.SetLatencyFrames(0);
        object = &rt.CreateObject("Pack");
        button = &object->AddComponent<Button>();
        purchase = &object->AddComponent<PurchaseButton>();
        purchase->productId = "coins_500";
        purchase->onPurchaseComplete.AddListener(
            [this](const StoreProduct& p) { heard.push_back("complete " + p.id); });
        purchase->onPurchaseFailed.AddListener(
            [this](const StoreProduct& p, PurchaseFailureReason r) {
                heard.push_back("failed " + p.id + " " + std::string(ToString(r)));
            });
    }
    // Declared in the derived class, so the runtime and its scene objects are destroyed before the
    // store in the base. The pointers below only refer to those objects.
    Runtime rt;
    SceneObject* object = nullptr;
    Button* button = nullptr;
    PurchaseButton* purchase = nullptr;
    std::vector<std::string> heard;
};

TEST_F(PurchaseButtonTest, APressBuysItsProductAndHearsOnlyAboutIt) {
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(heard, (std::vector<std::string>{"complete coins_500"}));
    // This button sells coins_500, so it passes over both the completion and the cancellation of
    // coins_2000.
    store.InitiatePurchase("coins_2000");
    store.ScriptNextPurchase(StoreSimulator::Outcome::Cancel);
    store.InitiatePurchase("coins_2000");
    EXPECT_EQ(heard.size(), 1u);
    // The other pack's completion waits for its own button.
    EXPECT_EQ(store.UnprocessedCount(), 1u);
    store.ScriptNextPurchase(StoreSimulator::Outcome::Decline);
    button->Press();
    EXPECT_EQ(heard.back(), "failed coins_500 PaymentDeclined");
}

TEST_F(PurchaseButtonTest, ACompletionWhileDisabledIsDeliveredOnReturn) {
    // Holding keeps the purchase under way while the object is switched off; otherwise it would
    // complete during the press.
    store.HoldPurchases(true);
    button->Press();
    object->SetActive(false);
    store.ReleasePurchases();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(store.UnprocessedCount(), 1u);
    // Switching the object on again delivers the waiting purchase within this call.
    object->SetActive(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"complete coins_500"}));
    EXPECT_EQ(store.UnprocessedCount(), 0u);
}

TEST_F(PurchaseButtonTest, ARestoreButtonDeliversOwnedNonConsumablesAgain) {
    purchase->productId = "no_ads";
    button->Press();
    EXPECT_EQ(heard, (std::vector<std::string>{"complete no_ads"}));
    // The type takes effect at the next press, which hands over the owned product again instead of
    // buying it.
    purchase->buttonType = PurchaseButton::ButtonType::Restore;
    button->Press();
    EXPECT_EQ(heard, (std::vector<std::string>{"complete no_ads", "complete no_ads"}));
    // Restoring does not add a second entry for a product already owned.
    EXPECT_EQ(store.Owned(), std::vector<std::string>{"no_ads"});
}

TEST_F(PurchaseButtonTest, WithoutAStoreAPressDoesNothing) {
    Store::SetCurrent(nullptr);
    button->Press();
    // Without a current store not even a failure is reported.
    EXPECT_TRUE(heard.empty());
    Store::SetCurrent(&store);
}

} // namespace
} // namespace dl
