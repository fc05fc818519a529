#pragma once
// The thank-you dialog shown after an old save was upgraded: it fades in and out on real time,
// so it works while the game is frozen.
#include "core/GlobalsRegistry.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Canvas;
class CanvasGroup;
class Routine;
class SceneObject;

class ThankYouMenu : public Component {
public:
    // Fades the dialog in. Asked before the dialog exists (the save upgrade runs first thing at
    // start-up), the request waits and the dialog opens as soon as it is created.
    static void OpenMenu();
    // Fades it out; bound to the dialog's confirm button.
    void ButtonConfirm();

    static constexpr float kFadeRate = 8.0f; // opacity per real second: a fade takes 1/8 s

    // --- configured in the scene ---
    Ref<SceneObject> menuGameObject;
    Ref<Canvas> menuCanvas;
    Ref<CanvasGroup> menuCanvasGroup;

    static inline Ref<ThankYouMenu> thankYouMenu; // the one instance

    // Back to the process-start state: no instance, no waiting request.
    static void Reset();
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

protected:
    void Awake() override;

private:
    Routine ThanksMenuOpenEnum(bool open);
    static inline bool openRequested_ = false;
};

} // namespace dl
