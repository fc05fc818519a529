// The coin shop: one pack per store product, each with the store's price on its button.
#include <string>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/SceneObject.h"
#include "platform/Store.h"
#include "platform/TextLabel.h"
#include "progression/ShopItemCurrencies.h"
#include "scene/Catalogue.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

namespace N = MenuNames;

PremiumShopScreen BuildPremiumShopScreen(SceneContext& ctx) {
    PremiumShopScreen s;
    // One screen object serves both states, so the shop looks the same from the main menu and from
    // the ship's dialogs. Where Back leads is decided by the current state, not by this screen.
    s.root = &ctx.Screen("PremiumShopScreen", {std::string(N::PremiumMenuState),
                                               std::string(N::PremiumMenuFromShipState)});
    SceneObject& root = *s.root;
    Label(root, "Title", "COIN SHOP", Top(0, 170, 1000, 120), 90, palette::kAccent);
    const auto& packs = CurrencyPacks();
    for (std::size_t i = 0; i < packs.size(); ++i) {
        const CurrencyPack& pack = packs[i];
        // A grid of two columns and two rows: packs 0 to 3 go to (-350, 320), (350, 320), (-350,
        // 1260) and (350, 1260). Panels of 660 by 900 leave 40 between them both ways. Every index
        // from 2 on uses the lower row, so the grid has room for four packs.
        const float x = i % 2 == 0 ? -350.0f : 350.0f;
        const float y = i < 2 ? 320.0f : 1260.0f;
        SceneObject& panel =
            Panel(root, "Pack" + std::string(pack.name), Top(x, y, 660, 900), palette::kPanel);
        auto& item = panel.AddComponent<ShopItemCurrencies>();
        item.packageName = pack.name;
        item.amount = pack.amount;
        item.currencyIcon = pack.icon;
        item.nameText = &Label(panel, "NameText", pack.name, Top(0, 30, 600, 90), 60);
        SceneObject& icon = Panel(panel, "Icon", Top(0, 150, 300, 300), palette::kAccent);
        item.iconImage = icon.GetComponent<Image>();
        item.contentText =
            &Label(panel, "ContentText", "", Top(0, 480, 600, 90), 56, palette::kAccent);
        // No click handler is passed: the PurchaseButton component added to the same object
        // carries the product to buy. The caption is empty because the price gets a label of its
        // own, which the pack can rewrite.
        Button& buy = MakeButton(panel, "PurchaseButton", "", Bottom(0, 40, 560, 220), nullptr);
        auto& purchase = buy.Owner().AddComponent<PurchaseButton>();
        purchase.productId = pack.productId;
        item.purchaseButton = purchase;
        // The scene's own text, until the store has told us its price.
        item.buttonText = &Label(buy.Owner(), "Label", "BUY FOR\n" + std::string(pack.price),
                                 Center(0, 0, 520, 190), 48);
        // The pack listens to its purchase button's completions itself, once enabled.
        s.packs.push_back(&item);
        // Both lists grow once per pack, so the same index in packs and buy means the same
        // product.
        s.buy.push_back(&buy);
        if (i == 0)
            MarkDefault(buy.Owner());
    }
    s.back = &ctx.TriggerButton(root, "BackButton", "BACK", Bottom(0, 40, 600, 150), N::Back);
    return s;
}

} // namespace dl::scene
