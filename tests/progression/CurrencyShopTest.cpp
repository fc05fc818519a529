// The currency shop's packs over the embedded store.
#include <limits>

#include "ShopScene.h"
#include "platform/Image.h"
#include "platform/Store.h"
#include "progression/ShopItemCurrencies.h"
#include "services/StoreSimulator.h"

namespace dl {
namespace {

using G = Variables::Globals;

// Runs packs against a simulated store made current for the test, following a purchase from the
// buy button or the store through the pack to premiumCurrency and the save file. Each pack is
// wired by hand in Pack(). The tests choose when to call store.Initialize(), since the pack can
// only show a price once the store is ready.
class CurrencyShopTest : public test::ShopSceneTest {
protected:
    void SetUp() override {
        ShopSceneTest::SetUp();
        // Store is handed the address of a fixture member, so TearDown must clear it before the
        // fixture is destroyed.
        Store::SetCurrent(&store);
        // With no latency a purchase completes inside the call that starts it, so tests can check
        // the credit without running frames.
        store.SetLatencyFrames(0);
    }
    void TearDown() override {
        Store::SetCurrent(nullptr);
        ShopSceneTest::TearDown();
    }
    // A pack of `amount` for `product`, built as the scene would build it.
    ShopItemCurrencies* Pack(const std::string& product, std::int32_t amount, float x = 0) {
        // Stays in scope for the whole wiring, so the fields below are all filled in before
        // construction ends.
        Runtime::Construction build(rt);
        SceneObject& o = rt.CreateObject("Pack" + product);
        o.localPosition = {x, 0, 0};
        auto* item = &o.AddComponent<ShopItemCurrencies>();
        item->packageName = "Bag of coins";
        item->amount = amount;
        item->currencyIcon = "coins_icon";
        item->nameText = Label("Name", o);
        item->contentText = Label("Content", o);
        SceneObject& buttonObject = rt.CreateObject("Buy", &o);
        buttonObject.AddComponent<Button>();
        auto* purchase = &buttonObject.AddComponent<PurchaseButton>();
        purchase->productId = product;
        item->purchaseButton = purchase;
        item->buttonText = Label("ButtonText", buttonObject);
        // A marker text: a test can tell whether the pack has replaced it with a price.
        item->buttonText->SetText("SCENE TEXT");
        item->iconImage = &o.AddComponent<Image>();
        return item;
    }
    StoreSimulator store{{{"coins_500", ProductType::Consumable, "0,99 €", "500"},
                          {"coins_2000", ProductType::Consumable, "2,99 €", "2000"}}};
};

TEST_F(CurrencyShopTest, APackShowsItsAmountAndPriceAndCreditsAPurchase) {
    store.Initialize();
    ShopItemCurrencies* pack = Pack("coins_500", 500);
    Settle();
    EXPECT_EQ(pack->nameText->Text(), "Bag of coins");
    EXPECT_EQ(pack->contentText->Text(), "500 COINS");
    EXPECT_EQ(pack->iconImage->sprite, "coins_icon");
    EXPECT_EQ(pack->buttonText->Text(), "BUY FOR\n<i>0,99 €</i>");
    G::premiumCurrency = 7;
    pack->purchaseButton->Owner().GetComponent<Button>()->Press();
    // 7 held plus the pack's 500, credited within the press.
    EXPECT_EQ(G::premiumCurrency, 507);
    EXPECT_EQ(ReadSave().premiumCurrency, 507);
    EXPECT_EQ(cloudSyncs, 1);
    // The purchase must also be marked as processed, not just credited.
    EXPECT_EQ(store.UnprocessedCount(), 0u);
}

TEST_F(CurrencyShopTest, AnotherProductsCompletionCreditsAndSavesNothing) {
    store.Initialize();
    ShopItemCurrencies* pack = Pack("coins_500", 500);
    // Hands the 500 pack a completion for the other product; it must compare the product with its
    // own before crediting.
    pack->OnPurchaseComplete(*store.Product("coins_2000"));
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_FALSE(files::Exists(SaveFile()));
}

TEST_F(CurrencyShopTest, APurchaseNearTheTopOfTheRangeSaturates) {
    store.Initialize();
    ShopItemCurrencies* pack = Pack("coins_500", 500);
    // Only 100 below the maximum, so adding 500 would overflow by 400; the balance must stop at
    // the maximum.
    G::premiumCurrency = std::numeric_limits<std::int64_t>::max() - 100;
    pack->OnPurchaseComplete(*store.Product("coins_500"));
    EXPECT_EQ(G::premiumCurrency, std::numeric_limits<std::int64_t>::max());
}

TEST_F(CurrencyShopTest, BeforeTheStoreIsReadyTheButtonKeepsItsSceneText) {
    ShopItemCurrencies* pack = Pack("coins_500", 500);
    EXPECT_EQ(pack->buttonText->Text(), "SCENE TEXT");
    store.Initialize();
    // Switching the pack off and on makes it read the price from the store that is now ready.
    pack->Owner().SetActive(false);
    pack->Owner().SetActive(true);
    EXPECT_EQ(pack->buttonText->Text(), "BUY FOR\n<i>0,99 €</i>");
}

TEST_F(CurrencyShopTest, APurchaseThatCompletesWhileTheShopIsClosedIsCreditedOnReturn) {
    store.Initialize();
    ShopItemCurrencies* pack = Pack("coins_2000", 2000);
    store.HoldPurchases(true);
    store.InitiatePurchase("coins_2000");
    pack->Owner().SetActive(false); // the player leaves the shop while paying
    // The purchase completes with the pack inactive, so it stays unprocessed until the pack is
    // active again and collects it.
    store.ReleasePurchases();
    EXPECT_EQ(G::premiumCurrency, 0);
    pack->Owner().SetActive(true);
    EXPECT_EQ(G::premiumCurrency, 2000);
    EXPECT_EQ(store.UnprocessedCount(), 0u);
}

TEST_F(CurrencyShopTest, PacksShrinkAwayFromTheMiddle) {
    ShopItemCurrencies* pack = Pack("coins_500", 500, 0.6f);
    Settle();
    Settle();
    // At 0.6 from the middle the expected scale is 1 - 0.6 = 0.4, with a tolerance for float
    // rounding.
    EXPECT_NEAR(pack->Owner().localScale.x, 0.4f, 1e-5f);
}

} // namespace
} // namespace dl
