/*
 * Fades a dialog in or out with one coroutine that takes the direction as a flag. OpenMenu starts
 * it on the registered instance or leaves a request for Awake to pick up, and ButtonConfirm runs
 * it the other way.
 */
#include "presentation/ThankYouMenu.h"

#include "platform/Canvas.h"
#include "platform/CanvasGroup.h"
#include "platform/Log.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace dl {

void ThankYouMenu::Awake() {
    thankYouMenu = this;
    if (openRequested_) {
        // Cleared before opening, so one request opens one dialog and a later instance stays
        // closed.
        openRequested_ = false;
        StartRoutine(ThanksMenuOpenEnum(true));
    }
}

void ThankYouMenu::OpenMenu() {
    ThankYouMenu* menu = thankYouMenu.Get();
    if (!menu) {
        Log("ThankYouMenu: the dialog does not exist yet; it opens when it is created");
        openRequested_ = true;
        return;
    }
    menu->StartRoutine(menu->ThanksMenuOpenEnum(true));
}

void ThankYouMenu::Reset() {
    thankYouMenu.Reset();
    openRequested_ = false;
}

void ThankYouMenu::ButtonConfirm() {
    if (ThankYouMenu* menu = thankYouMenu.Get())
        menu->StartRoutine(menu->ThanksMenuOpenEnum(false));
}

Routine ThankYouMenu::ThanksMenuOpenEnum(bool open) {
    float alpha = open ? 0.0f : 1.0f;
    if (open) {
        if (menuGameObject)
            menuGameObject->SetActive(true);
        if (menuCanvas)
            menuCanvas->SetEnabled(true);
    }
    const float rate = open ? kFadeRate : -kFadeRate;
    // With frames of 0.05 s an opening draws 0, 0.4 and 0.8, then 1.2 ends the loop.
    while (alpha >= 0.0f && alpha <= 1.0f) {
        if (menuCanvasGroup)
            menuCanvasGroup->SetAlpha(alpha);
        alpha += Time::UnscaledDeltaTime() * rate;
        co_await WaitFrames{1};
    }
    // The last step overshoots the range, so the exact end opacity is written here.
    alpha = open ? 1.0f : 0.0f;
    if (menuCanvasGroup)
        menuCanvasGroup->SetAlpha(alpha);
    if (!open) {
        if (menuGameObject)
            menuGameObject->SetActive(false);
        if (menuCanvas)
            menuCanvas->SetEnabled(false);
    }
}

} // namespace dl
