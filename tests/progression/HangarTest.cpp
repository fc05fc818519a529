// The ship hangar: paging, selecting, flying, buying and the showcase.
#include "ShopScene.h"
#include "core/GameTags.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/Toggle.h"
#include "progression/BuyShipMenu.h"
#include "progression/ShipScrollSelector.h"
#include "progression/ShipSelect.h"
#include "progression/ShipShowCase.h"
#include "ship/Ship.h"

namespace dl {
namespace {

using G = Variables::Globals;
namespace M = MenuNames;

// Wires a small hangar of four ships and drives it as a player would. A scroll position goes to
// the page selector, which turns it into a page and has ShipSelect show that ship's name and lock;
// an owned ship is also flown. The buy dialog works on the ship being shown, takes the price and
// has ShipSelect fly the new ship. Tests let start-up settle first, then page, then open the
// dialog, and check the outcome in the shared Globals, the player's model and the save file.
class HangarTest : public test::ShopSceneTest {
protected:
    void SetUp() override {
        ShopSceneTest::SetUp();
        // One entry for each ship built below, with only ship 0 owned.
        G::shipList = {true, false, false, false};
        // Lasts to the end of SetUp because the parts refer to one another: select and pages hold
        // each other, and the dialog holds select.
        Runtime::Construction build(rt);
        SceneObject& canvas = menu->Owner();

        SceneObject& player = rt.CreateObject("PlayerShip");
        // The model the player starts with, named like the first template so Flown() can report
        // it.
        rt.CreateObject("Ship0", &player);
        ship = &player.AddComponent<Ship>();
        select = &player.AddComponent<ShipSelect>();
        for (int i = 0; i < 4; ++i) {
            const std::string name = "Ship" + std::to_string(i);
            select->ships.push_back(MakeTemplate(name, [](SceneObject&) {}, {0, 45, 0}));
            select->shipNames.push_back(name);
            select->shipDescriptions.push_back(name + " flies");
            // Prices grow with the index: ship 1 costs 100 premium or 1000 common, ship 2 costs
            // 200 or 2000. The tests' balances are chosen around these numbers.
            select->premiumPrices.push_back(100 * i);
            select->commonPrices.push_back(1000 * i);
            SceneObject& visual = rt.CreateObject(name + "Visual", &canvas);
            select->shipVisuals.emplace_back(&visual);
        }
        select->shipNameText = Label("ShipName", canvas);
        select->lockIconToggle = &rt.CreateObject("Lock", &canvas).AddComponent<Toggle>();

        SceneObject& viewport = rt.CreateObject("Hangar", &canvas);
        viewport.AddComponent<ScreenRect>().sizeDelta = {1400, 800};
        SceneObject& content = rt.CreateObject("Content", &viewport);
        contentRect = &content.AddComponent<ScreenRect>();
        for (int i = 0; i < 4; ++i)
            rt.CreateObject("Page" + std::to_string(i), &content).AddComponent<ScreenRect>();
        scroll = &viewport.AddComponent<ScrollSnap>();
        scroll->content = contentRect;
        // Equal to the viewport's width, so one page fills the view.
        scroll->pageWidth = 1400;
        // No snap animation, so the scroll is on its page as soon as the frames have settled.
        scroll->snapDuration = 0;
        select->UIShipScroll = scroll;

        pages = &canvas.AddComponent<ShipScrollSelector>();
        pages->shipSelect = select;
        pages->scrollClickClip = buttonSound;
        pages->scrollAudioSouce = audio;
        for (int i = 0; i < 4; ++i)
            pages->pageToggles.emplace_back(
                &rt.CreateObject("Dot" + std::to_string(i), &canvas).AddComponent<Toggle>());
        select->shipScrollSelector = pages;
        // The same handler that Page() calls directly. Page() therefore tests the selector without
        // moving the scroll itself.
        scroll->onValueChanged.AddListener([this](Vec2 p) { pages->OnScrollRectValueChanged(p); });

        SceneObject& dialog = rt.CreateObject("BuyShip", &canvas);
        buy = &dialog.AddComponent<BuyShipMenu>();
        buy->UIAnimator = menu;
        buy->nameText = Label("Name", dialog);
        buy->descriptionText = Label("Description", dialog);
        buy->premiumPriceText = Label("Premium", dialog);
        buy->commonPriceText = Label("Common", dialog);
        buy->premiumBuyButton = MakeButton("BuyPremium", dialog);
        buy->commonBuyButton = MakeButton("BuyCommon", dialog);
        buy->shipVisual = &rt.CreateObject("Visual", &dialog);
        buy->shipOwnedSlot = &rt.CreateObject("Owned", &dialog);
        buy->shipNotOwnedSlot = &rt.CreateObject("NotOwned", &dialog);
        buy->buySound = upgradeSound;
        buy->buttonSound = buttonSound;
        buy->UIAudioSource = audio;
        buy->shipSelect = select;
    }
    // Names the model the ship is flying; a missing model gives "none", so a comparison fails with
    // a readable message instead of a null access.
    [[nodiscard]] std::string Flown() const {
        const SceneObject* model = ship->shipTransform.Get();
        return model ? model->Name() : "none";
    }
    // x runs from 0 to 1 across the whole scroll, so with four pages the page is x * 3 rounded:
    // 1/3 gives page 1 and 2/3 gives page 2.
    void Page(float x) { pages->OnScrollRectValueChanged({x, 0}); }

    Ship* ship = nullptr;
    ShipSelect* select = nullptr;
    ShipScrollSelector* pages = nullptr;
    ScrollSnap* scroll = nullptr;
    ScreenRect* contentRect = nullptr;
    BuyShipMenu* buy = nullptr;
};

TEST_F(HangarTest, PagingToAShipNotOwnedShowsItLockedAndKeepsTheFlownShip) {
    Settle();
    EXPECT_EQ(Flown(), "Ship0");
    EXPECT_TRUE(pages->pageToggles[0]->IsOn());
    Page(1.0f / 3.0f);
    EXPECT_EQ(pages->currentPage, 1);
    EXPECT_EQ(select->shipNameText->Text(), "Ship1");
    EXPECT_TRUE(select->lockIconToggle->IsOn());
    // Looking at a ship that is not owned must not change the ship in use.
    EXPECT_EQ(G::shipID, 0);
    EXPECT_EQ(Flown(), "Ship0");
    EXPECT_EQ(audio->LastOneShot(), buttonSound);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages->pageToggles[static_cast<std::size_t>(i)]->IsOn(), i == 1);

    // Back on the flown ship's page only the name and the lock change.
    Page(0);
    EXPECT_EQ(select->shipNameText->Text(), "Ship0");
    EXPECT_FALSE(select->lockIconToggle->IsOn());
    EXPECT_FALSE(files::Exists(SaveFile()));
    // One sound for each of the two page changes so far.
    EXPECT_EQ(audio->OneShotCount(), 2u);
    // 0.01 * 3 = 0.03 rounds to page 0 again, so the handler must return before it plays a sound.
    Page(0.01f); // still page 0: nothing at all
    EXPECT_EQ(audio->OneShotCount(), 2u);
}

TEST_F(HangarTest, HalfwayWithFourShipsRoundsToTheEvenPage) {
    Settle();
    // 0.5 * 3 = 1.5 lies exactly between pages 1 and 2, and the even one is taken.
    Page(0.5f);
    EXPECT_EQ(pages->currentPage, 2);
    // Unclamped, 1.7 * 3 = 5.1 would name a page past the last ship; held to 1 it gives page 3.
    Page(1.7f); // clamped
    EXPECT_EQ(pages->currentPage, 3);
}

TEST_F(HangarTest, BuyingWithExactlyThePremiumPriceFliesTheShipAndClosesTheDialog) {
    // Exactly ship 1's price, so the comparison has to accept an equal balance.
    G::premiumCurrency = 100;
    Settle();
    Page(1.0f / 3.0f);
    buy->OpenBuyShipMenu();
    EXPECT_EQ(buy->nameText->Text(), "Ship1");
    EXPECT_EQ(buy->descriptionText->Text(), "Ship1 flies");
    EXPECT_EQ(buy->premiumPriceText->Text(), "100");
    EXPECT_EQ(buy->commonPriceText->Text(), "1000");
    EXPECT_FALSE(buy->shipOwnedSlot->ActiveSelf());
    EXPECT_TRUE(buy->shipNotOwnedSlot->ActiveSelf());
    // The common balance is short of 1000, and this button is enabled only when the price can be
    // paid.
    EXPECT_FALSE(buy->commonBuyButton->interactable);
    // Stops the test here if the preview model is absent, since the next line dereferences it.
    ASSERT_EQ(buy->shipVisual->ChildCount(), 1u);
    EXPECT_EQ(buy->shipVisual->Child(0)->localScale, (Vec3{500, 500, 500}));
    Settle();
    // The dialog must really be open first, or the return to the ship menu checked at the end
    // would prove nothing.
    ASSERT_EQ(MenuState(), M::BuyShipMenuState);

    buy->BuyWithPremium();
    EXPECT_EQ(audio->LastOneShot(), upgradeSound);
    EXPECT_EQ(G::premiumCurrency, 0);
    EXPECT_EQ(G::shipList, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(G::shipID, 1);
    EXPECT_EQ(Flown(), "Ship1");
    EXPECT_EQ(ship->shipTransform->Position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(cloudSyncs, 1); // the purchase; flying it saves without the cloud
    const PlayerData saved = ReadSave();
    EXPECT_EQ(saved.shipID, 1);
    EXPECT_EQ(saved.premiumCurrency, 0);
    Settle();
    EXPECT_EQ(MenuState(), M::ShipMenuState);
    // Counted only after frames have run; right after the purchase the test checks just which
    // model is flown.
    EXPECT_EQ(select->Owner().ChildCount(), 1u); // the old model is gone
}

TEST_F(HangarTest, ShortOfPremiumThePurchaseLeadsToTheCurrencyShop) {
    // One short of the premium price, while the common balance below is exactly ship 1's 1000.
    G::premiumCurrency = 99;
    G::commonCurrency = 1000;
    Settle();
    Page(1.0f / 3.0f);
    buy->OpenBuyShipMenu();
    // Unlike the common button, this one stays enabled when the balance is short, because pressing
    // it then leads to the currency shop.
    EXPECT_TRUE(buy->premiumBuyButton->interactable);
    EXPECT_TRUE(buy->commonBuyButton->interactable);
    Settle();
    buy->BuyWithPremium();
    EXPECT_EQ(audio->LastOneShot(), buttonSound);
    Settle();
    EXPECT_EQ(MenuState(), "PremiumShop");
    EXPECT_EQ(G::premiumCurrency, 99);
    EXPECT_FALSE(G::shipList[1]);
}

TEST_F(HangarTest, CommonCurrencyBuysOnlyWithTheWholePriceAndNeverTwice) {
    // One short of ship 2's 2000. The method is called directly, so it must refuse by itself and
    // not rely on a disabled button.
    G::commonCurrency = 1999;
    Settle();
    Page(2.0f / 3.0f);
    buy->OpenBuyShipMenu();
    buy->BuyWithCommon();
    EXPECT_EQ(G::commonCurrency, 1999);
    // Enough for two purchases: the first leaves 2000, and a repeat that ignored ownership would
    // leave 0.
    G::commonCurrency = 4000;
    buy->BuyWithCommon();
    EXPECT_EQ(G::commonCurrency, 2000);
    EXPECT_TRUE(G::shipList[2]);
    EXPECT_EQ(Flown(), "Ship2");
    buy->BuyWithCommon(); // owned now: not charged again
    EXPECT_EQ(G::commonCurrency, 2000);
}

TEST_F(HangarTest, TheSavedShipIsFlownOneFrameAfterStartUp) {
    PlayerData stored = test::SampleRecord();
    // Ship 2 is owned here, matching the shipID stored next.
    stored.shipList = std::vector<bool>{true, false, true, false};
    stored.shipID = 2;
    // Has to be on disk before the Variables component below is created, because that is what
    // loads it.
    WriteSave(stored);
    {
        Runtime::Construction build(rt);
        SceneObject& state = rt.CreateObject("PlayerState");
        auto& v = state.AddComponent<Variables>();
        v.Shipselect = select;
    }
    // Loaded, but the selection waits for the next frame.
    EXPECT_EQ(G::shipID, 2);
    EXPECT_TRUE(Variables::ShipSelectionPending());
    // The loaded ID is already 2, yet the player's model and the scroll are still those of ship 0.
    EXPECT_EQ(select->Owner().Child(0)->Name(), "Ship0");
    EXPECT_EQ(scroll->CurrentPage(), 0);
    Settle();
    EXPECT_FALSE(Variables::ShipSelectionPending());
    EXPECT_EQ(Flown(), "Ship2");
    // Selecting a ship from the save also moves the scroll and the page selector, so the hangar
    // opens on the ship being flown.
    EXPECT_EQ(scroll->CurrentPage(), 2);
    EXPECT_EQ(pages->currentPage, 2);
    EXPECT_EQ(select->shipNameText->Text(), "Ship2");
}

TEST_F(HangarTest, AShipTheHangarDoesNotHaveIsIgnored) {
    Settle();
    // Valid indices are 0 to 3; one call goes past the end and the other below zero, through two
    // different entry points. Neither may touch shipID or the model.
    select->SelectShip(7);
    select->ChangeShip(-3);
    EXPECT_TRUE(log.Contains("ShipSelect: no ship 7 in the hangar"));
    EXPECT_EQ(G::shipID, 0);
    EXPECT_EQ(Flown(), "Ship0");
}

TEST_F(HangarTest, TheShowcaseTurnsWithTheScrollAndHidesFarModels) {
    SceneObject& tagsObject = rt.CreateObject("Tags");
    auto& tags = tagsObject.AddComponent<GameTags>();
    // Going by its effect, true lets the showcase move and false holds it still, as the end of
    // this test shows.
    tags.StopAnimationShip = true;
    SceneObject& showcaseObject = rt.CreateObject("Showcase");
    std::vector<SceneObject*> models;
    {
        Runtime::Construction build(rt);
        auto& showcase = showcaseObject.AddComponent<ShipShowCase>();
        for (int i = 0; i < 5; ++i) {
            models.push_back(&rt.CreateObject("Model" + std::to_string(i), &showcaseObject));
            showcase.Ships.emplace_back(models.back());
        }
        showcase.ScrollSlot = &showcaseObject.AddComponent<ScreenRect>();
        showcase.Gametags = &tags;
    }
    ScreenRect& slot = *showcaseObject.GetComponent<ScreenRect>();
    slot.anchoredPosition = {-1400, 0}; // page 1
    Settle();
    Settle();
    // The current page's model at the top, its neighbours one radian either side.
    EXPECT_NEAR(models[1]->localPosition.x, 1.5f * std::cos(1.575f), 1e-5f);
    // Models sit on an ellipse 1.5 wide and 3 high; the current page's angle of 1.575 is close to
    // a quarter turn, so its height is almost 3.
    EXPECT_NEAR(models[1]->localPosition.y, 3.0f * std::sin(1.575f), 1e-5f);
    // One page back adds a radian (1.575 + 1 = 2.575) and one page on takes one away (0.575).
    EXPECT_NEAR(models[0]->localPosition.y, 3.0f * std::sin(2.575f), 1e-5f);
    EXPECT_NEAR(models[2]->localPosition.y, 3.0f * std::sin(0.575f), 1e-5f);
    // Scale is height over 2.5: 3 * sin(0.575) is about 1.63, giving about 0.65. For the current
    // model the same quotient would be about 1.2, but it keeps its own size.
    EXPECT_NEAR(models[2]->localScale.x, 3.0f * std::sin(0.575f) / 2.5f, 1e-5f);
    EXPECT_EQ(models[1]->localScale, (Vec3{1, 1, 1})); // at height 3 or more: kept
    // Two pages away is still near enough to be shown.
    EXPECT_TRUE(models[3]->ActiveSelf());
    EXPECT_FALSE(models[4]->ActiveSelf()); // three pages away

    tags.StopAnimationShip = false; // the showcase stands still
    // -4200 / 1400 puts the slot on page 3, next to model 4. A running showcase would bring that
    // model back, so its staying hidden proves nothing was updated.
    slot.anchoredPosition = {-4200, 0};
    Settle();
    EXPECT_FALSE(models[4]->ActiveSelf());
}

} // namespace
} // namespace dl
