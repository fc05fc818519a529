// The ship menu's upgrade row (one page per upgrade) with its buy and sell dialogs.
#include <string>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Material.h"
#include "platform/MeshRenderer.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/SoundSource.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "progression/BuyUpgradeMenu.h"
#include "progression/SellUpgradeMenu.h"
#include "progression/ShipMenu.h"
#include "progression/ShopItemUpgrades.h"
#include "scene/Catalogue.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// One page is as wide as the upgrade panel, whose 1400 is written out separately. The viewport,
// the content strip, the page offsets and the scroll step all come from this constant and change
// together.
constexpr float kPageWidth = 1400;
constexpr float kPageHeight = 960;

// A caption on the left of a wide button and a value on its right.
TextLabel& PriceInside(Button& button, const char* caption, const char* valueName,
                       const char* unit) {
    // The three columns are sized for a button 1000 wide: the caption covers 30 to 510, the value
    // 520 to 780 and the unit 790 to 980. A narrower button would make them overlap, because the
    // caption is anchored left and the other two right.
    SceneObject& b = button.Owner();
    Label(b, "Label", caption, {{0, 0.5f}, {30, 0}, {480, 140}}, 52);
    TextLabel& value =
        Label(b, valueName, "0", {{1, 0.5f}, {-220, 0}, {260, 140}}, 60, palette::kAccent);
    Label(b, "Unit", unit, {{1, 0.5f}, {-20, 0}, {190, 140}}, 40);
    return value;
}

// The model an item shows: the first child of the visual's first child.
SceneObject& UpgradeVisual(Runtime& rt, SceneObject& item, const UpgradeEntry& entry) {
    SceneObject& visual = rt.CreateObject("UpgradeVisual", &item);
    SceneObject& slot = rt.CreateObject("Slot", &visual);
    SceneObject& model = rt.CreateObject(std::string(entry.name) + " Model", &slot);
    model.localScale = {0.6f, 0.6f, 0.6f};
    model.AddComponent<MeshRenderer>().materials = {
        MakeMaterial("Upgrade" + std::string(entry.name), palette::kAccent)};
    return visual;
}

// Turns a member function into a click handler. The Ref is asked for its target at every press and
// a null answer makes the press do nothing, so a button may outlive the component it drives; a
// captured raw pointer would dangle then.
template <class T> std::function<void()> Call(T* target, void (T::*operation)()) {
    Ref<T> ref(target);
    return [ref, operation] {
        if (T* t = ref.Get())
            (t->*operation)();
    };
}

void BuildBuyDialog(SceneContext& ctx, UpgradeScreen& u) {
    u.buyRoot = &ctx.Screen("BuyUpgradeDialog", {std::string(N::BuyUpgradeMenuState)});
    SceneObject& panel = Panel(*u.buyRoot, "Panel", Center(0, 0, 1300, 1700), palette::kPanel);
    // Created ahead of the buttons because Call takes the pointer's value while a button is being
    // built; u.buy set later would not reach the handlers.
    u.buy = &panel.AddComponent<BuyUpgradeMenu>();
    BuyUpgradeMenu& buy = *u.buy;
    Label(panel, "Caption", "UPGRADE", Top(0, 40, 1100, 80), 44, palette::kDim);
    buy.nameText = &Label(panel, "NameText", "", Top(0, 130, 1100, 110), 72);
    buy.contentText = &Label(panel, "ContentText", "", Top(0, 250, 700, 80), 52, palette::kAccent);
    buy.descriptionText = &Label(panel, "DescriptionText", "", Top(0, 340, 1100, 140), 44);
    buy.upgradeVisual = &ctx.rt.CreateObject("UpgradeVisual", &panel);
    // The caption is empty because PriceInside adds the button's "Label" itself, at the left; a
    // caption here would put a second one across the whole button, over the price.
    u.buyPremium = &MakeButton(panel, "PremiumBuyButton", "", Top(0, 900, 1000, 180),
                               Call(u.buy, &BuyUpgradeMenu::BuyWithPremium));
    buy.premiumPriceText = &PriceInside(*u.buyPremium, "BUY FOR", "PremiumPriceText", "COINS");
    u.buyCommon = &MakeButton(panel, "CommonBuyButton", "", Top(0, 1110, 1000, 180),
                              Call(u.buy, &BuyUpgradeMenu::BuyWithCommon));
    buy.commonPriceText = &PriceInside(*u.buyCommon, "BUY FOR", "CommonPriceText", "CREDITS");
    u.buyClose =
        &MakeButton(panel, "CloseButton", "CLOSE", Top(0, 1400, 600, 150),
                    Call(u.buy, &BuyUpgradeMenu::CloseBuyUpgradeMenu), 52, palette::kButtonQuiet);
    buy.premiumBuyButton = u.buyPremium;
    buy.commonBuyButton = u.buyCommon;
    buy.UIAnimator = ctx.run.menu;
    buy.upgradeSound = ctx.upgradeSound;
    buy.buttonSound = ctx.buttonSound;
    buy.UIAudioSource = ctx.uiAudio;
    // The premium button always works (short of coins it leads to the coin shop).
    MarkDefault(u.buyPremium->Owner());
}

// Same construction as the buy dialog, with a single price, in credits, and no description. The
// component again comes before its button handlers so that Call receives its address.
void BuildSellDialog(SceneContext& ctx, UpgradeScreen& u) {
    u.sellRoot = &ctx.Screen("SellUpgradeDialog", {std::string(N::SellUpgradeMenuState)});
    SceneObject& panel = Panel(*u.sellRoot, "Panel", Center(0, 0, 1300, 1400), palette::kPanel);
    u.sell = &panel.AddComponent<SellUpgradeMenu>();
    SellUpgradeMenu& sell = *u.sell;
    Label(panel, "Caption", "SELL ONE LEVEL", Top(0, 40, 1100, 80), 44, palette::kDim);
    sell.nameText = &Label(panel, "NameText", "", Top(0, 130, 1100, 110), 72);
    sell.contentText = &Label(panel, "ContentText", "", Top(0, 250, 700, 80), 52, palette::kAccent);
    sell.upgradeVisual = &ctx.rt.CreateObject("UpgradeVisual", &panel);
    u.sellButton = &MakeButton(panel, "DowngradeButton", "", Top(0, 800, 1000, 180),
                               Call(u.sell, &SellUpgradeMenu::SellUpgrade));
    sell.commonPriceText = &PriceInside(*u.sellButton, "SELL FOR", "CommonPriceText", "CREDITS");
    u.sellClose = &MakeButton(panel, "CloseButton", "CLOSE", Top(0, 1100, 600, 150),
                              Call(u.sell, &SellUpgradeMenu::CloseSellUpgradeMenu), 52,
                              palette::kButtonQuiet);
    sell.downgradeButton = u.sellButton;
    sell.UIAnimator = ctx.run.menu;
    MarkDefault(u.sellButton->Owner());
}

} // namespace

UpgradeScreen BuildUpgradeScreen(SceneContext& ctx) {
    UpgradeScreen u;
    Runtime& rt = ctx.rt;
    // Both dialogs come before the pages, since each page's item is given u.buy and u.sell and
    // would otherwise get pointers not yet set.
    BuildBuyDialog(ctx, u);
    BuildSellDialog(ctx, u);

    u.root = &ctx.Screen("UpgradeScreen", {std::string(N::ShipMenuState)});
    SceneObject& panel = Panel(*u.root, "UpgradePanel", Top(0, 1330, 1400, 1250), palette::kPanel);
    u.shipMenu = &panel.AddComponent<ShipMenu>();
    Label(panel, "Caption", "UPGRADES", Top(0, 10, 600, 70), 44, palette::kDim);

    SceneObject& viewport = rt.CreateObject("UpgradeScroll", &panel);
    Layout(viewport, Top(0, 90, kPageWidth, kPageHeight));
    SceneObject& content = rt.CreateObject("UpgradesContent", &viewport);
    // The strip is anchored at the viewport's top left and is 7 pages, or 9800 units, wide. The 7
    // has to agree with the number of entries in UpgradeRows(), which drives the loop below.
    ScreenRect& contentRect = Layout(content, {{0, 1}, {0, 0}, {kPageWidth * 7, kPageHeight}});
    u.scroll = &viewport.AddComponent<ScrollSnap>();
    u.scroll->content = contentRect;
    // Must equal the spacing of the pages in the strip, or a step would stop between two of them.
    u.scroll->pageWidth = kPageWidth;
    u.shipMenu->upgradesContent = content;
    ctx.ui->upgradeScrollContent = contentRect;

    // Builds one page per table entry, in table order. u.rows needs a slot for each entry, and the
    // table at least one entry, because row 0 takes the default mark afterwards.
    for (std::size_t i = 0; i < UpgradeRows().size(); ++i) {
        const UpgradeEntry& entry = UpgradeRows()[i];
        SceneObject& page = rt.CreateObject(std::string(entry.name), &content);
        // Pages sit side by side from the strip's left edge: page 2 starts at x = 2800 and ends at
        // 4200, where page 3 begins.
        Layout(page, {{0, 1}, {kPageWidth * static_cast<float>(i), 0}, {kPageWidth, kPageHeight}});
        auto& item = page.AddComponent<ShopItemUpgrades>();
        item.upgrade = entry.upgrade;
        item.upgradeName = entry.name;
        item.content = entry.content;
        item.description = entry.description;
        item.buyUpgradeMenu = u.buy;
        item.sellUpgradeMenu = u.sell;
        item.nameText = &Label(page, "NameText", entry.name, Top(0, 20, 1200, 100), 68);
        item.contentText =
            &Label(page, "ContentText", "", Top(0, 130, 600, 80), 52, palette::kAccent);
        item.descriptionText =
            &Label(page, "DescriptionText", entry.description, Top(0, 220, 1200, 140), 44);
        item.upgradeVisual = &UpgradeVisual(rt, page, entry);
        UpgradeRowControls& row = u.rows[i];
        row.item = &item;
        // Centred 320 either side of the page's middle and 560 wide, the two buttons cover 100 to
        // 660 and 740 to 1300 of the 1400.
        row.upgrade = &MakeButton(page, "UpgradeButton", "UPGRADE", Bottom(-320, 40, 560, 170),
                                  Call(&item, &ShopItemUpgrades::OpenBuyUpgradeMenu));
        row.downgrade = &MakeButton(page, "DowngradeButton", "SELL", Bottom(320, 40, 560, 170),
                                    Call(&item, &ShopItemUpgrades::OpenSellUpgradeMenu), 56,
                                    palette::kButtonQuiet);
        item.upgradeButton = row.upgrade;
        item.downgradeButton = row.downgrade;
    }
    MarkDefault(u.rows[0].upgrade->Owner());

    // The arrows belong to the panel, not the strip, so they stay put while pages move. The
    // viewport ends 1050 below the panel's top and the arrows start at 1080 (1250 - 20 - 150),
    // which keeps them off the pages.
    u.previous = &MakeButton(panel, "PreviousUpgrade", "<", Bottom(-560, 20, 240, 150),
                             Call(u.scroll, &ScrollSnap::PreviousPage), 80, palette::kButtonQuiet);
    u.next = &MakeButton(panel, "NextUpgrade", ">", Bottom(560, 20, 240, 150),
                         Call(u.scroll, &ScrollSnap::NextPage), 80, palette::kButtonQuiet);
    u.back = &ctx.TriggerButton(*u.root, "BackButton", "BACK", Bottom(0, 40, 600, 150), N::Back);
    return u;
}

} // namespace dl::scene
