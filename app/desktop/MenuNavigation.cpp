/*
 * Picks the next control for a menu move from the element list that InterfaceView built, so it
 * works on visible rectangles and not on the scene tree. With no usable current control it chooses
 * a starting one; otherwise it scores the controls lying ahead and takes the lowest score.
 */
#include "app/desktop/MenuNavigation.h"

#include <cmath>
#include <limits>

#include "platform/SceneObject.h"
#include "presentation/DefaultSelectedButton.h"

namespace dl::desktop {

namespace {

bool IsControl(const UiElement& e) {
    return e.kind == UiElement::Kind::Button || e.kind == UiElement::Kind::Toggle ||
           e.kind == UiElement::Kind::Slider;
}

Vec2 Centre(const Rect& r) {
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

} // namespace

const SceneObject* NextSelection(const std::vector<UiElement>& elements, const SceneObject* current,
                                 Navigation direction) {
    const UiElement* from = nullptr;
    for (const UiElement& e : elements)
        if (IsControl(e) && e.interactable && e.object == current)
            from = &e;
    if (!from) {
        const UiElement* best = nullptr;
        for (const UiElement& e : elements) {
            if (!IsControl(e) || !e.interactable)
                continue;
            // The first marked control wins at once, wherever it lies on the screen.
            if (e.object->GetComponent<DefaultSelectedButton>())
                return e.object;
            // Y grows upwards. Centres within one pixel count as the same row, where the one
            // further left wins.
            const Vec2 c = Centre(e.rect), b = best ? Centre(best->rect) : Vec2{};
            if (!best || c.y > b.y + 1 || (std::fabs(c.y - b.y) <= 1 && c.x < b.x))
                best = &e;
        }
        return best ? best->object : nullptr;
    }
    if (direction == Navigation::Submit)
        return current;
    const Vec2 axis = direction == Navigation::Up     ? Vec2{0, 1}
                      : direction == Navigation::Down ? Vec2{0, -1}
                      : direction == Navigation::Left ? Vec2{-1, 0}
                                                      : Vec2{1, 0};
    const Vec2 start = Centre(from->rect);
    const UiElement* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const UiElement& e : elements) {
        if (!IsControl(e) || !e.interactable || &e == from)
            continue;
        const Vec2 c = Centre(e.rect);
        const float dx = c.x - start.x, dy = c.y - start.y;
        // Signed distance along the move; anything behind, or level to within a pixel, is skipped.
        const float along = dx * axis.x + dy * axis.y;
        if (along <= 1)
            continue;
        // Sideways distance, weighted 2.5 times below: a control 100 straight ahead scores 100 and
        // beats one 60 ahead and 30 aside, which scores 135.
        const float across = std::fabs(dx * axis.y - dy * axis.x);
        // Straight ahead wins over nearer but far off to the side.
        const float score = along + 2.5f * across;
        if (score < bestScore) {
            bestScore = score;
            best = &e;
        }
    }
    // There is no wrapping round: at the edge the selection stays.
    return best ? best->object : current;
}

} // namespace dl::desktop
