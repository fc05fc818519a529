#pragma once
// The root of a screen of interface controls, drawn over the 3D view in screen space. Its
// ScreenRect (on the same object) covers the whole screen; the scale factor turns the canvas's
// own units into screen pixels, and canvases with a higher sorting order draw (and take
// pointer input) on top.
#include "platform/Component.h"

namespace dl {

class Canvas : public Component {
public:
    // Screen pixels per canvas unit; 0, negative or NaN counts as 1.
    float scaleFactor = 1;
    int sortingOrder = 0;

    [[nodiscard]] float EffectiveScaleFactor() const;

    // The outermost enabled-or-not canvas on `object` or above it (nullptr when none).
    [[nodiscard]] static Canvas* RootOf(const SceneObject& object);
    // False when a canvas on `object` or above it is disabled: nothing under it is drawn, and
    // the player cannot reach its controls.
    [[nodiscard]] static bool ShownAt(const SceneObject& object);
};

} // namespace dl
