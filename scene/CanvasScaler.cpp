/*
 * Recomputes the canvas scale from the display size on waking and on every update, through one
 * shared Apply.
 */
#include "scene/CanvasScaler.h"

#include <algorithm>

#include "platform/Canvas.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "scene/UiKit.h"

namespace dl::scene {

CanvasScaler::CanvasScaler() {
    WantFrameUpdates();
}

float CanvasScaler::ScaleFor(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0)
        return 1;
    // Ratios of 0.5 across and 0.75 down give 0.5: the width is filled and some height is left
    // over.
    return std::min(static_cast<float>(screenWidth) / kCanvasWidth,
                    static_cast<float>(screenHeight) / kCanvasHeight);
}

void CanvasScaler::Apply() {
    if (Canvas* c = canvas.Get()) {
        const DisplayState& display = Owner().GetRuntime().Display();
        c->scaleFactor = ScaleFor(display.screenWidth, display.screenHeight);
    }
}

void CanvasScaler::Awake() {
    Apply();
}

void CanvasScaler::Update() {
    Apply();
}

} // namespace dl::scene
