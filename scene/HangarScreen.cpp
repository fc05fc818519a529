// The hangar half of the ship menu: one page per ship, the showcase turning with the scroll,
// the page dots, the lock icon, and the ship dialog that buys the ship on the current page.
#include <string>

#include "core/GameTags.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/SoundSource.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "progression/BuyShipMenu.h"
#include "progression/ShipScrollSelector.h"
#include "progression/ShipSelect.h"
#include "progression/ShipShowCase.h"
#include "scene/Catalogue.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"
#include "scene/Templates.h"

namespace dl::scene {

namespace N = MenuNames;

namespace {

// The viewport, the content strip, the pages and the scroll's snapping share this one width; they
// must change together or a snap would stop between pages.
constexpr float kPageWidth = ShipShowCase::kPageUnits;

// Wraps a method call as a button action. The Ref is looked up at every click, so a button that
// outlives its target does nothing.
template <class T> std::function<void()> Call(T* target, void (T::*operation)()) {
    Ref<T> ref(target);
    return [ref, operation] {
        if (T* t = ref.Get())
            (t->*operation)();
    };
}

// Fills a button made with an empty caption with three labels: the words, the amount and the unit.
// Only the amount is returned, because it is the one part that changes with the ship.
TextLabel& PriceInside(Button& button, const char* valueName, const char* unit) {
    SceneObject& b = button.Owner();
    Label(b, "Label", "BUY FOR", {{0, 0.5f}, {30, 0}, {480, 140}}, 52);
    TextLabel& value =
        Label(b, valueName, "0", {{1, 0.5f}, {-220, 0}, {260, 140}}, 60, palette::kAccent);
    Label(b, "Unit", unit, {{1, 0.5f}, {-20, 0}, {190, 140}}, 40);
    return value;
}

// Needs h.select to be set already, since the dialog keeps that pointer, and fills in h.dialog,
// which the hangar's details button is bound to later. The name, description and prices are
// placeholders here; the dialog receives their labels as fields.
void BuildShipDialog(SceneContext& ctx, HangarScreen& h) {
    h.dialogRoot = &ctx.Screen("BuyShipDialog", {std::string(N::BuyShipMenuState)});
    SceneObject& panel = Panel(*h.dialogRoot, "Panel", Center(0, 0, 1300, 1800), palette::kPanel);
    h.dialog = &panel.AddComponent<BuyShipMenu>();
    BuyShipMenu& d = *h.dialog;
    Label(panel, "Caption", "SHIP", Top(0, 40, 1100, 70), 44, palette::kDim);
    d.nameText = &Label(panel, "NameText", "", Top(0, 120, 1100, 110), 80);
    d.descriptionText = &Label(panel, "DescriptionText", "", Top(0, 250, 1100, 160), 44);
    d.shipVisual = &ctx.rt.CreateObject("ShipVisual", &panel);

    SceneObject& owned = ctx.rt.CreateObject("ShipOwnedSlot", &panel);
    Layout(owned, Top(0, 900, 1100, 420));
    Label(owned, "OwnedText", "IN YOUR HANGAR", Top(0, 40, 1000, 110), 64, palette::kAccent);
    Label(owned, "OwnedHint", "Page to it in the hangar to fly it.", Top(0, 180, 1000, 80), 40,
          palette::kDim);
    SceneObject& notOwned = ctx.rt.CreateObject("ShipNotOwnedSlot", &panel);
    // The same rectangle as the owned slot, so the two overlap and only one of them may be active
    // at a time.
    Layout(notOwned, Top(0, 900, 1100, 420));
    h.buyPremium = &MakeButton(notOwned, "PremiumBuyButton", "", Top(0, 0, 1000, 180),
                               Call(h.dialog, &BuyShipMenu::BuyWithPremium));
    d.premiumPriceText = &PriceInside(*h.buyPremium, "PremiumPriceText", "COINS");
    h.buyCommon = &MakeButton(notOwned, "CommonBuyButton", "", Top(0, 220, 1000, 180),
                              Call(h.dialog, &BuyShipMenu::BuyWithCommon));
    d.commonPriceText = &PriceInside(*h.buyCommon, "CommonPriceText", "CREDITS");
    // This default lies inside the not-owned slot and disappears with it. The close button sits
    // directly on the panel, outside both slots, so it remains available as the other default.
    MarkDefault(h.buyPremium->Owner());
    h.close =
        &MakeButton(panel, "CloseButton", "CLOSE", Top(0, 1500, 600, 150),
                    Call(h.dialog, &BuyShipMenu::CloseBuyShipMenu), 52, palette::kButtonQuiet);
    MarkDefault(h.close->Owner()); // when the ship is owned there is nothing to buy
    d.premiumBuyButton = h.buyPremium;
    d.commonBuyButton = h.buyCommon;
    owned.SetActive(false); // the dialog shows one of the two slots as it opens
    d.shipOwnedSlot = owned;
    d.shipNotOwnedSlot = notOwned;
    d.UIAnimator = ctx.run.menu;
    d.buySound = ctx.buySound;
    d.buttonSound = ctx.buttonSound;
    d.UIAudioSource = ctx.uiAudio;
    d.shipSelect = h.select;
}

} // namespace

// The order matters: the selector first, then the dialog that points to it, then the page whose
// details button points to the dialog. The context's ship slot must exist before the call, as it
// is used without a check.
HangarScreen BuildHangarScreen(SceneContext& ctx) {
    HangarScreen h;
    Runtime& rt = ctx.rt;
    const auto& ships = Ships();

    // The selector sits beside the ship it changes.
    h.select = &ctx.run.shipSlot->AddComponent<ShipSelect>();
    ShipSelect& select = *h.select;
    SceneObject& visuals = rt.CreateObject("ShipVisuals"); // display models the dialog copies
    // Switched off before any model goes in, so this set is only a store and is not displayed
    // itself.
    visuals.SetActive(false);
    // Six parallel lists filled in one pass: entry i in each belongs to ship i of Ships(). The
    // pages, dots and showcase models below follow the same order, so a page number is also a ship
    // number. A new per-ship list must be filled here too.
    for (const ShipEntry& ship : ships) {
        select.ships.push_back(ShipTemplate(ship));
        select.shipNames.emplace_back(ship.name);
        select.shipDescriptions.emplace_back(ship.description);
        select.premiumPrices.push_back(ship.premiumPrice);
        select.commonPrices.push_back(ship.commonPrice);
        select.shipVisuals.emplace_back(&rt.Instantiate(ShipDisplayTemplate(ship), &visuals));
    }
    BuildShipDialog(ctx, h);

    h.root = &ctx.Screen("HangarScreen", {std::string(N::ShipMenuState)});
    // The middle of the panel is a window onto the showcase: only a light veil there, the
    // solid panel behind the name above it and behind the page controls below it.
    constexpr Color kVeil{palette::kPanel.r, palette::kPanel.g, palette::kPanel.b, 0.18f};
    SceneObject& panel = Panel(*h.root, "HangarPanel", Top(0, 160, 1400, 1150), kVeil);
    Panel(panel, "HangarHeader", Top(0, 0, 1400, 140), palette::kPanel);
    // The footer ends at 860 + 290 = 1150, the full height of the panel.
    Panel(panel, "HangarFooter", Top(0, 860, 1400, 290), palette::kPanel);
    // Starts with the first ship's name, so the catalogue must hold at least one ship.
    h.name = &Label(panel, "ShipNameText", ships[0].name, Top(0, 20, 900, 100), 72);
    h.lock = &MakeToggle(panel, "LockIcon", TopRight(40, 20, 120, 100));
    h.lock->interactable = false; // an icon: on while the ship is not owned

    SceneObject& viewport = rt.CreateObject("ShipScroll", &panel);
    // Starts where the 140-high header ends and reaches down to 840, leaving 20 units above the
    // footer.
    Layout(viewport, Top(0, 140, kPageWidth, 700));
    SceneObject& content = rt.CreateObject("ShipScrollContent", &viewport);
    // The strip is one page wide per ship: with three ships it is three page widths long.
    ScreenRect& contentRect =
        Layout(content, {{0, 1}, {0, 0}, {kPageWidth * static_cast<float>(ships.size()), 700}});
    // The pages are bare rectangles that only give the strip its divisions; page 2 starts two page
    // widths from the left. The ships seen through the window come from the showcase.
    for (std::size_t i = 0; i < ships.size(); ++i)
        Layout(rt.CreateObject("Page" + std::to_string(i), &content),
               {{0, 1}, {kPageWidth * static_cast<float>(i), 0}, {kPageWidth, 700}});
    h.scroll = &viewport.AddComponent<ScrollSnap>();
    h.scroll->content = contentRect;
    h.scroll->pageWidth = kPageWidth;

    h.pages = &viewport.AddComponent<ShipScrollSelector>();
    h.pages->shipSelect = h.select;
    h.pages->scrollClickClip = ctx.scrollClick;
    h.pages->scrollAudioSouce = ctx.uiAudio;
    for (std::size_t i = 0; i < ships.size(); ++i) {
        // Dots are 100 apart, starting at -150: -150, -50, 50, 150. Four of them sit evenly about
        // the middle; another number of ships needs another start value.
        Toggle& dot = MakeToggle(panel, "PageDot" + std::to_string(i),
                                 Top(-150 + 100 * static_cast<float>(i), 905, 60, 60));
        // The dots only report the current page; a tap on one must not switch it out of step with
        // the scroll.
        dot.interactable = false;
        h.pages->pageToggles.emplace_back(&dot);
        h.dots.push_back(&dot);
    }
    // The listener holds a Ref rather than the bare pointer, so a scroll event after the selector
    // is gone is ignored.
    Ref<ShipScrollSelector> pages(h.pages);
    h.scroll->onValueChanged.AddListener([pages](Vec2 position) {
        if (ShipScrollSelector* p = pages.Get())
            p->OnScrollRectValueChanged(position);
    });

    // The showcase: every ship's display model on the ellipse, turning with the scroll.
    SceneObject& showcase = rt.CreateObject("ShipShowCase", &viewport);
    // A child of the viewport, not of the content, so it does not slide away with the pages. It
    // gets the content's rectangle as ScrollSlot instead, to follow the scroll from there.
    h.showcase = &showcase.AddComponent<ShipShowCase>();
    auto& tags = showcase.AddComponent<GameTags>();
    tags.StopAnimationShip = true;
    h.showcase->Gametags = tags;
    h.showcase->ScrollSlot = contentRect;
    // A second set of models, separate from those stored under ShipVisuals, again in catalogue
    // order.
    for (const ShipEntry& ship : ships)
        h.showcase->Ships.emplace_back(&rt.Instantiate(ShipDisplayTemplate(ship), &showcase));

    // The arrows call only the scroll. The listener above is what passes the position on to the
    // selector, so arrows and dragging share one path.
    h.previous = &MakeButton(panel, "PreviousShip", "<", TopLeft(20, 880, 220, 150),
                             Call(h.scroll, &ScrollSnap::PreviousPage), 80, palette::kButtonQuiet);
    h.next = &MakeButton(panel, "NextShip", ">", TopRight(20, 880, 220, 150),
                         Call(h.scroll, &ScrollSnap::NextPage), 80, palette::kButtonQuiet);
    h.details = &MakeButton(panel, "ShipDetailsButton", "SHIP DETAILS", Top(0, 1000, 700, 130),
                            Call(h.dialog, &BuyShipMenu::OpenBuyShipMenu), 52);
    MarkDefault(h.details->Owner());

    // Wired last because these controls did not exist when the selector was made, and it had to be
    // made first for the dialog.
    select.shipNameText = h.name;
    select.UIShipScroll = h.scroll;
    select.shipScrollSelector = h.pages;
    select.lockIconToggle = h.lock;
    return h;
}

} // namespace dl::scene
