#pragma once
// Fits the reference canvas (a phone held upright, UiKit.h) into the screen: the canvas's
// scale factor follows the display every frame, so the screens keep their layout on any size
// and the whole reference canvas stays in view.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class Canvas;

namespace scene {

class CanvasScaler : public Component {
public:
    CanvasScaler();

    Ref<Canvas> canvas;

    // Screen pixels per canvas unit for a screen of this size (1 for an empty screen).
    [[nodiscard]] static float ScaleFor(int screenWidth, int screenHeight);
    void Apply();

protected:
    void Awake() override;
    void Update() override;
};

} // namespace scene
} // namespace dl
