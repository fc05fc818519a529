// The two overlays of start-up: the thank-you dialog an upgraded old save opens, and the
// yellow cover over the first frames.
#include "platform/Button.h"
#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/TextLabel.h"
#include "presentation/ThankYouMenu.h"
#include "presentation/UIDriver.h"
#include "scene/SceneContext.h"
#include "scene/Screens.h"

namespace dl::scene {

ThankYouScreen BuildThankYouScreen(SceneContext& ctx) {
    ThankYouScreen t;
    // The holder stays active so the dialog component is there from the first frame; the
    // dialog itself shows only while it is open.
    t.root = &ctx.rt.CreateObject("ThankYou", &ctx.center->Owner());
    Stretch(*t.root);
    t.menu = &t.root->AddComponent<ThankYouMenu>();
    t.dialog = &ctx.rt.CreateObject("ThankYouDialog", t.root);
    Stretch(*t.dialog);
    auto& canvas = t.dialog->AddComponent<Canvas>();
    canvas.sortingOrder = 10; // over every screen
    auto& group = t.dialog->AddComponent<CanvasGroup>();
    group.SetAlpha(0);
    t.dialog->AddComponent<Image>().color = palette::kShade;
    SceneObject& panel = Panel(*t.dialog, "Panel", Center(0, 0, 1200, 1100), palette::kPanel);
    Label(panel, "Title", "THANK YOU!", Top(0, 80, 1000, 160), 110, palette::kAccent);
    Label(panel, "Text",
          "You have been flying with us since the early days.\n"
          "Your progress has come along to this version.",
          Top(0, 300, 1100, 300), 48);
    Ref<ThankYouMenu> menu(t.menu);
    t.confirm = &MakeButton(panel, "ConfirmButton", "OK", Bottom(0, 80, 600, 180), [menu] {
        if (ThankYouMenu* m = menu.Get())
            m->ButtonConfirm();
    });
    t.menu->menuGameObject = t.dialog;
    t.menu->menuCanvas = canvas;
    t.menu->menuCanvasGroup = group;
    canvas.SetEnabled(false);
    t.dialog->SetActive(false);
    return t;
}

SceneObject& BuildStartupCover(SceneContext& ctx) {
    // On the canvas root, outside the safe area: it covers the whole screen, notch included.
    SceneObject& cover = ctx.rt.CreateObject("YellowCover", ctx.canvas);
    Stretch(cover);
    auto& image = cover.AddComponent<Image>();
    image.color = {1, 0.85f, 0.1f, 1};
    cover.SetActive(false); // the display driver shows it as it wakes
    ctx.ui->yellowImage = image;
    ctx.ui->yellowGO = cover;
    return cover;
}

} // namespace dl::scene
