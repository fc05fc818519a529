/*
 * Lays out the owner's children by giving each live row a rectangle at a running offset, adding
 * the rectangle where a child has none.
 */
#include "scene/VerticalList.h"

#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"

namespace dl::scene {

void VerticalList::Arrange() {
    float y = 0;
    for (SceneObject* row : Owner().Children()) {
        if (row->IsDestroyPending())
            continue;
        auto* rect = row->GetComponent<ScreenRect>();
        if (!rect)
            rect = &row->AddComponent<ScreenRect>();
        rect->anchorMin = {0, 1};
        rect->anchorMax = {1, 1};
        rect->pivot = {0.5f, 1};
        // Rows of 100 with a gap of 20 land at 0, -120 and -240.
        rect->anchoredPosition = {0, -y};
        rect->sizeDelta = {0, rowHeight};
        y += rowHeight + gap;
    }
}

} // namespace dl::scene
