#pragma once
// The rectangle of an interface element, laid out against its parent's rectangle (or, at a
// canvas root, the screen). Anchors are fractions of the parent's rectangle; the pivot is a
// fraction of this rectangle; anchoredPosition is the pivot's offset from the point the anchors
// give at the pivot's fractions; sizeDelta is how much larger the rectangle is than the
// anchors' span. Lengths are canvas units (screen pixels divided by the root canvas's scale
// factor). The object's transform (position, rotation, scale) does not enter.
#include "platform/Component.h"
#include "platform/Math.h"

namespace dl {

class Canvas;

class ScreenRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};

    // The rectangle in canvas units, from the canvas's lower-left corner. A canvas root's
    // rectangle is the whole screen whatever its fields say.
    [[nodiscard]] Rect CanvasRect() const;
    [[nodiscard]] Vec2 Size() const;
    // The rectangle in screen pixels (origin at the lower left).
    [[nodiscard]] Rect PixelRect() const;
    // Lower-left, upper-left, upper-right, lower-right, in screen pixels (z = 0).
    void GetWorldCorners(Vec3 corners[4]) const;
    // True when the screen point (pixels) lies inside, edges included.
    [[nodiscard]] bool Contains(Vec2 screenPoint) const;

    // The lower-left corner relative to the lower-left anchor, and the upper-right corner
    // relative to the upper-right anchor; setting one keeps the opposite corner in place.
    [[nodiscard]] Vec2 OffsetMin() const;
    [[nodiscard]] Vec2 OffsetMax() const;
    void SetOffsetMin(Vec2 offset);
    void SetOffsetMax(Vec2 offset);
    // Sets sizeDelta so the rectangle has this size with the current anchors.
    void SetSize(Vec2 size);

    // The rectangle this one is laid out in: the nearest ScreenRect above it (nullptr: the
    // screen).
    [[nodiscard]] ScreenRect* ParentRect() const;
    // Screen pixels per canvas unit (the root canvas's factor; 1 without a canvas).
    [[nodiscard]] float ScaleFactor() const;

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

private:
    [[nodiscard]] Rect ParentCanvasRect() const;
};

} // namespace dl
