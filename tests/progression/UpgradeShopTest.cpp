// The upgrade shop: items, the buy and sell dialogs and the ship menu's refresh.
#include "ShopScene.h"
#include "progression/BuyUpgradeMenu.h"
#include "progression/SellUpgradeMenu.h"
#include "progression/ShipMenu.h"
#include "progression/ShopItemUpgrades.h"

namespace dl {
namespace {

using G = Variables::Globals;
namespace M = MenuNames;

// Builds two shop items, both dialogs and the ship menu around one state machine. An item fills a
// dialog and fires its trigger, and the dialog passes the purchase or sale back, so most tests
// need a Settle between a call and a check of the menu state.
class UpgradeShopTest : public test::ShopSceneTest {
protected:
    void SetUp() override {
        ShopSceneTest::SetUp();
        // This object lives until SetUp returns, so the creation and wiring below all happen
        // within its scope.
        Runtime::Construction build(rt);
        SceneObject& canvas = menu->Owner();
        row = &rt.CreateObject("Upgrades", &canvas);
        // The x positions matter: the camera is at 0, so Armor sits in the middle at full size
        // while Tokens, at 1, is far enough out to be hidden. Item also needs row to be set
        // already, as its parent.
        armor = Item("Armor", EUpgrades::ShipHealth, 0);
        tokens = Item("Tokens", EUpgrades::TokenSpawn, 1);

        SceneObject& buyObject = rt.CreateObject("BuyDialog", &canvas);
        buy = &buyObject.AddComponent<BuyUpgradeMenu>();
        buy->UIAnimator = menu;
        buy->nameText = Label("Name", buyObject);
        buy->contentText = Label("Content", buyObject);
        buy->descriptionText = Label("Description", buyObject);
        buy->premiumPriceText = Label("Premium", buyObject);
        buy->commonPriceText = Label("Common", buyObject);
        buy->premiumBuyButton = MakeButton("BuyPremium", buyObject);
        buy->commonBuyButton = MakeButton("BuyCommon", buyObject);
        buy->upgradeVisual = &rt.CreateObject("Visual", &buyObject);
        buy->upgradeSound = upgradeSound;
        buy->buttonSound = buttonSound;
        buy->UIAudioSource = audio;

        SceneObject& sellObject = rt.CreateObject("SellDialog", &canvas);
        sell = &sellObject.AddComponent<SellUpgradeMenu>();
        sell->UIAnimator = menu;
        sell->nameText = Label("Name", sellObject);
        sell->contentText = Label("Content", sellObject);
        sell->commonPriceText = Label("Refund", sellObject);
        sell->downgradeButton = MakeButton("Sell", sellObject);
        sell->upgradeVisual = &rt.CreateObject("Visual", &sellObject);

        // The items were built before the dialogs existed, so their links can only be set here.
        // Doing it inside Item would store null pointers.
        for (ShopItemUpgrades* item : {armor, tokens}) {
            item->buyUpgradeMenu = buy;
            item->sellUpgradeMenu = sell;
        }
        shipMenu = &rt.CreateObject("ShipMenu", &canvas).AddComponent<ShipMenu>();
        shipMenu->upgradesContent = row;
    }

    ShopItemUpgrades* Item(const std::string& name, EUpgrades u, float x) {
        SceneObject& o = rt.CreateObject(name, row);
        o.localPosition = {x, 0, 0};
        auto* item = &o.AddComponent<ShopItemUpgrades>();
        item->upgrade = u;
        item->upgradeName = name;
        item->content = "LEVEL";
        item->description = name + " makes you better";
        item->nameText = Label("Name", o);
        item->contentText = Label("Content", o);
        item->descriptionText = Label("Description", o);
        item->upgradeButton = MakeButton("Up", o);
        item->downgradeButton = MakeButton("Down", o);
        SceneObject& visual = rt.CreateObject("Visual", &o);
        SceneObject& slot = rt.CreateObject("Slot", &visual);
        // The model hangs two levels below the item, under Visual and Slot. Its own name and its
        // scale of 2 let a test see which object the dialog copied and that the copy is given a
        // new scale.
        rt.CreateObject(name + "Model", &slot).localScale = {2, 2, 2};
        item->upgradeVisual = &visual;
        return item;
    }
    // Valid only after a buy dialog has been filled; until then the visual has no child to return.
    [[nodiscard]] SceneObject* BuyModel() const { return buy->upgradeVisual->Child(0); }

    SceneObject* row = nullptr;
    ShopItemUpgrades* armor = nullptr;
    ShopItemUpgrades* tokens = nullptr;
    BuyUpgradeMenu* buy = nullptr;
    SellUpgradeMenu* sell = nullptr;
    ShipMenu* shipMenu = nullptr;
};

TEST_F(UpgradeShopTest, AnItemShowsItsLevelPricesAndWhatCanBeDone) {
    // The balances sit on the edge of the level 1 prices: 2050 is exactly the common price, while
    // 49 is one short of the premium price of 50.
    G::commonCurrency = 2050;
    G::premiumCurrency = 49;
    Settle(); // Start
    EXPECT_EQ(armor->nameText->Text(), "Armor");
    EXPECT_EQ(armor->descriptionText->Text(), "Armor makes you better");
    EXPECT_EQ(armor->contentText->Text(), "LEVEL 0");
    EXPECT_EQ(armor->premiumPrice, 50);
    EXPECT_EQ(armor->commonPrice, 2050);
    // At level 0 there is nothing to sell, so the refund is 0 rather than half of some price.
    EXPECT_EQ(armor->priceDown, 0);
    EXPECT_EQ(armor->maxLvl, 10);
    EXPECT_FALSE(armor->canPremiumBuy);
    EXPECT_TRUE(armor->canCommonBuy);
    EXPECT_FALSE(armor->canSell);
    EXPECT_TRUE(armor->upgradeButton->interactable);
    EXPECT_FALSE(armor->downgradeButton->interactable);
    EXPECT_FALSE(tokens->canCommonBuy); // 5350 needed
}

TEST_F(UpgradeShopTest, TheBuyDialogOpensFromTheShipMenuWithACopyOfTheModel) {
    G::premiumCurrency = 1000;
    Settle();
    armor->OpenBuyUpgradeMenu();
    EXPECT_EQ(buy->nameText->Text(), "Armor");
    // The item itself shows the level owned, here 0, while the dialog shows the level that the
    // purchase would reach.
    EXPECT_EQ(buy->contentText->Text(), "LEVEL 1");
    EXPECT_EQ(buy->premiumPriceText->Text(), "50");
    EXPECT_EQ(buy->commonPriceText->Text(), "2050");
    EXPECT_TRUE(buy->premiumBuyButton->interactable);
    EXPECT_FALSE(buy->commonBuyButton->interactable);
    ASSERT_EQ(buy->upgradeVisual->ChildCount(), 1u);
    // Kept to compare after the purchase: the same pointer then proves that the model was not
    // destroyed and copied again.
    SceneObject* model = BuyModel();
    EXPECT_EQ(model->Name(), "ArmorModel");
    EXPECT_EQ(model->localPosition, (Vec3{0, 0, 0}));
    EXPECT_EQ(model->localEulerAngles, (Vec3{-90, 0, 0}));
    EXPECT_EQ(model->localScale, (Vec3{450, 450, 450}));
    // Opening fills the texts and the model at once but only sets a trigger; the state machine
    // takes it in the next step.
    Settle();
    EXPECT_EQ(MenuState(), M::BuyUpgradeMenuState);

    // Buying with the dialog open shows the next level without a new model.
    buy->BuyWithPremium();
    EXPECT_EQ(audio->LastOneShot(), upgradeSound);
    // One call does the whole transaction: 1000 - 50 leaves 950, the level becomes 1, the dialog
    // moves on to the prices of level 2, and the record is saved and synced once.
    EXPECT_EQ(G::premiumCurrency, 950);
    EXPECT_EQ(G::betterArmor, 1);
    EXPECT_EQ(buy->contentText->Text(), "LEVEL 2");
    EXPECT_EQ(buy->premiumPriceText->Text(), "100");
    EXPECT_EQ(buy->commonPriceText->Text(), "4100");
    EXPECT_EQ(BuyModel(), model);
    EXPECT_EQ(armor->contentText->Text(), "LEVEL 1");
    EXPECT_EQ(ReadSave().betterArmor, 1);
    EXPECT_EQ(cloudSyncs, 1);
    EXPECT_EQ(ShipGlobals::maxHealth, 20);
}

TEST_F(UpgradeShopTest, ShortOfPremiumTheButtonLeadsToTheCurrencyShop) {
    Settle();
    armor->OpenBuyUpgradeMenu();
    Settle();
    // Unlike the common button, the premium button stays usable without enough currency, because
    // pressing it is the way to the currency shop.
    EXPECT_TRUE(buy->premiumBuyButton->interactable);
    buy->BuyWithPremium();
    EXPECT_EQ(audio->LastOneShot(), buttonSound);
    Settle();
    EXPECT_EQ(MenuState(), "PremiumShop");
    EXPECT_EQ(G::betterArmor, 0);
    // No transaction was tried, so nothing was saved. Calling the item's own buy method without
    // money does write a save.
    EXPECT_FALSE(files::Exists(SaveFile()));
}

TEST_F(UpgradeShopTest, ShortOfCommonTheButtonIsOffAndDoesNothing) {
    G::commonCurrency = 2049;
    Settle();
    armor->OpenBuyUpgradeMenu();
    EXPECT_FALSE(buy->commonBuyButton->interactable);
    // Called directly, past the disabled button: the method checks the balance itself and does not
    // rely on the button's state.
    buy->BuyWithCommon();
    EXPECT_EQ(audio->OneShotCount(), 0u);
    EXPECT_EQ(G::commonCurrency, 2049);
    EXPECT_FALSE(files::Exists(SaveFile()));
}

TEST_F(UpgradeShopTest, AtTheMaximumTheItemCannotOpenTheBuyDialog) {
    G::betterArmor = 10;
    // Setting the field alone is not enough; applying it brings the catalogue's current level and
    // the item's display up to 10.
    Variables::ApplyLoadedData();
    G::premiumCurrency = G::commonCurrency = 1'000'000;
    Settle();
    EXPECT_FALSE(armor->upgradeButton->interactable);
    EXPECT_EQ(armor->contentText->Text(), "LEVEL 10");
    // The state is forced because no item at its maximum would open the dialog. This gives the
    // next call an open dialog to close.
    menu->Play(M::BuyUpgradeMenuState);
    armor->OpenBuyUpgradeMenu(); // closes it instead
    Settle();
    EXPECT_EQ(MenuState(), M::ShipMenuState);
}

TEST_F(UpgradeShopTest, SellingDownToZeroClosesTheSellDialog) {
    G::betterArmor = 1;
    Variables::ApplyLoadedData();
    Settle();
    armor->OpenSellUpgradeMenu();
    // The sell dialog previews the level after the sale, 1 - 1 = 0, and the refund is half the
    // level 1 price: 2050 / 2 = 1025.
    EXPECT_EQ(sell->contentText->Text(), "LEVEL 0");
    EXPECT_EQ(sell->commonPriceText->Text(), "1025");
    EXPECT_TRUE(sell->downgradeButton->interactable);
    EXPECT_EQ(sell->upgradeVisual->ChildCount(), 1u);
    Settle();
    EXPECT_EQ(MenuState(), M::SellUpgradeMenuState);
    sell->SellUpgrade();
    EXPECT_EQ(G::commonCurrency, 1025);
    EXPECT_EQ(G::betterArmor, 0);
    EXPECT_FALSE(armor->downgradeButton->interactable);
    EXPECT_EQ(audio->OneShotCount(), 0u); // selling makes no sound
    Settle();
    // At level 0 there is nothing left to sell, so the sale itself fired the closing trigger.
    EXPECT_EQ(MenuState(), M::ShipMenuState);
    EXPECT_EQ(ReadSave().commonCurrency, 1025);
}

TEST_F(UpgradeShopTest, AFailedTransactionStillSavesAndRefreshes) {
    Settle();
    armor->BuyWithCommon(); // no money
    EXPECT_EQ(G::betterArmor, 0);
    EXPECT_TRUE(files::Exists(SaveFile()));
    EXPECT_EQ(cloudSyncs, 1);
}

TEST_F(UpgradeShopTest, DialogsFireOnlyFromARestingShipMenu) {
    Settle();
    menu->SetTrigger("Slow");
    // A step lasts 1/60 s and the transition 1 s, so the machine is still on its way out.
    Settle(); // now in a one-second transition out of the ship menu
    ASSERT_TRUE(menu->IsInTransition(0));
    armor->OpenBuyUpgradeMenu();
    armor->OpenSellUpgradeMenu();
    // The trigger is checked as well as the model: one that is set but not yet taken would not
    // show in the current state.
    EXPECT_FALSE(menu->IsTriggerSet(M::BuyUpgradeMenuOpen));
    EXPECT_EQ(buy->upgradeVisual->ChildCount(), 0u);
    EXPECT_EQ(buy->contentText->Text(), "LEVEL 1"); // the texts are refreshed all the same
}

TEST_F(UpgradeShopTest, ItemsShrinkAwayFromTheMiddleOfTheScreen) {
    SceneObject& half = rt.CreateObject("Half", row);
    // Halfway between the two standard items. The expected scales fall from 1 at x = 0 through 0.7
    // at 0.5 to 0 at 1, where the visual is switched off too, so the falloff is not linear.
    half.localPosition = {0.5f, 0, 0};
    auto& item = half.AddComponent<ShopItemUpgrades>();
    SceneObject& visual = rt.CreateObject("Visual", &half);
    item.upgradeVisual = &visual;
    Settle();
    Settle();
    EXPECT_EQ(armor->Owner().localScale, (Vec3{1, 1, 1}));
    EXPECT_NEAR(half.localScale.x, 0.7f, 1e-5f);
    EXPECT_TRUE(visual.ActiveSelf());
    EXPECT_EQ(tokens->Owner().localScale.x, 0);
    EXPECT_FALSE(tokens->upgradeVisual->ActiveSelf());
    // Off the scheduler while disabled.
    half.SetActive(false);
    EXPECT_FALSE(UpdateManager::IsRegistered(&item, UpdateManager::UpdateMode::Always));
}

TEST_F(UpgradeShopTest, TheShipMenuRefreshesEveryItemWhenShown) {
    Settle();
    // Hidden first, so that showing it again counts as a fresh opening and sets off the refresh.
    shipMenu->Owner().SetActive(false);
    G::checkpointHeal = 0;
    G::boosterFrequency = 3;
    Variables::ApplyLoadedData(); // no row reference configured: the menu does the refresh
    // The old text is expected here; it proves that the later change to level 3 comes from the
    // menu.
    EXPECT_EQ(tokens->contentText->Text(), "LEVEL 0");
    shipMenu->Owner().SetActive(true);
    EXPECT_EQ(tokens->contentText->Text(), "LEVEL 3");
    EXPECT_EQ(shipMenu->ShopItems().size(), 2u);
}

TEST_F(UpgradeShopTest, ApplyLoadedDataRefreshesTheRowsThroughTheConfiguredItem) {
    Settle();
    SceneObject& state = rt.CreateObject("State");
    // Switched off before the component is added. On an active object, creating the component
    // loads the save and sets the static handle, which this test sets by hand.
    state.SetActive(false);
    auto& v = state.AddComponent<Variables>();
    v.ShopItemUpgrades = tokens;
    Variables::variables = &v;
    G::betterArmor = 4;
    Variables::ApplyLoadedData();
    // The configured item is tokens, yet armor changes: one item is enough to reach the whole row.
    EXPECT_EQ(armor->contentText->Text(), "LEVEL 4");
}

} // namespace
} // namespace dl
