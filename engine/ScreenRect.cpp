/*
 * Lays out rectangles for a user interface. CanvasRect() climbs through the parent rectangles to
 * the display, working in canvas units, and PixelRect() multiplies the outcome by the canvas scale
 * factor for hit tests and corners. Nothing is cached, so a changed anchor, pivot or size shows in
 * the next query, at the price of a walk up the tree each time.
 */
#include "platform/ScreenRect.h"

#include "platform/Canvas.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

// The nearest ancestor with a ScreenRect; objects without one in between are skipped and do not
// affect the layout.
ScreenRect* ScreenRect::ParentRect() const {
    for (const SceneObject* o = Owner().Parent(); o; o = o->Parent())
        if (ScreenRect* r = o->GetComponent<ScreenRect>())
            return r;
    return nullptr;
}

float ScreenRect::ScaleFactor() const {
    const Canvas* root = Canvas::RootOf(Owner());
    return root ? root->EffectiveScaleFactor() : 1.0f;
}

Rect ScreenRect::ParentCanvasRect() const {
    if (const ScreenRect* parent = ParentRect())
        return parent->CanvasRect();
    // Without a parent rectangle the display takes its place, in canvas units: 1920 pixels at a
    // factor of 2 are 960 wide.
    const DisplayState& d = Owner().GetRuntime().Display();
    const float s = ScaleFactor();
    return {0, 0, static_cast<float>(d.screenWidth) / s, static_cast<float>(d.screenHeight) / s};
}

Rect ScreenRect::CanvasRect() const {
    const Rect parent = ParentCanvasRect();
    // A canvas root is the screen: its layout is the display's, not the scene's.
    if (!ParentRect() && Owner().GetComponent<Canvas>())
        return parent;
    // The anchors pick a span of the parent, sizeDelta is added to its length, and the pivot
    // decides which way the extra goes. In a parent 100 wide, anchors 0 and 1, sizeDelta -20 and
    // pivot 0.5 give a width of 80 starting at 50 - 40 = 10.
    const float minX = parent.x + parent.width * anchorMin.x;
    const float minY = parent.y + parent.height * anchorMin.y;
    const float maxX = parent.x + parent.width * anchorMax.x;
    const float maxY = parent.y + parent.height * anchorMax.y;
    const float w = maxX - minX + sizeDelta.x;
    const float h = maxY - minY + sizeDelta.y;
    const float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    const float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return {pivotX - w * pivot.x, pivotY - h * pivot.y, w, h};
}

Vec2 ScreenRect::Size() const {
    const Rect r = CanvasRect();
    return {r.width, r.height};
}

Rect ScreenRect::PixelRect() const {
    const Rect r = CanvasRect();
    const float s = ScaleFactor();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

void ScreenRect::GetWorldCorners(Vec3 corners[4]) const {
    const Rect r = PixelRect();
    corners[0] = {r.x, r.y, 0};
    corners[1] = {r.x, r.y + r.height, 0};
    corners[2] = {r.x + r.width, r.y + r.height, 0};
    corners[3] = {r.x + r.width, r.y, 0};
}

bool ScreenRect::Contains(Vec2 screenPoint) const {
    return PixelRect().Contains(screenPoint);
}

Vec2 ScreenRect::OffsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vec2 ScreenRect::OffsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

// Moves the minimum edges and leaves the maximum edges in place. With a pivot of 0.5, a change of
// 10 shortens the size by 10 and shifts the position by 5, which cancel out at the far edge.
void ScreenRect::SetOffsetMin(Vec2 offset) {
    const Vec2 change = offset - OffsetMin();
    sizeDelta = sizeDelta - change;
    anchoredPosition = anchoredPosition + Vec2{change.x * (1 - pivot.x), change.y * (1 - pivot.y)};
}

void ScreenRect::SetOffsetMax(Vec2 offset) {
    const Vec2 change = offset - OffsetMax();
    sizeDelta = sizeDelta + change;
    anchoredPosition = anchoredPosition + Vec2{change.x * pivot.x, change.y * pivot.y};
}

// Takes off what the anchors already span, so the result has this size under the present parent.
// The position is untouched, so growth spreads round the pivot.
void ScreenRect::SetSize(Vec2 size) {
    const Rect parent = ParentCanvasRect();
    sizeDelta = {size.x - parent.width * (anchorMax.x - anchorMin.x),
                 size.y - parent.height * (anchorMax.y - anchorMin.y)};
}

std::unique_ptr<Component> ScreenRect::Clone() const {
    auto copy = std::make_unique<ScreenRect>();
    copy->anchorMin = anchorMin;
    copy->anchorMax = anchorMax;
    copy->pivot = pivot;
    copy->anchoredPosition = anchoredPosition;
    copy->sizeDelta = sizeDelta;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
