#pragma once
// Stacks the children of a list container from its top edge down, one row of `rowHeight`
// canvas units each with `gap` between them, in child order; rows on their way out (destroyed
// at the end of the frame) give up their place at once.
#include "platform/Component.h"

namespace dl::scene {

class VerticalList : public Component {
public:
    float rowHeight = 100;
    float gap = 0;

    VerticalList() { WantFrameUpdates(); }

    // Places the rows now (also done every frame).
    void Arrange();

protected:
    void Update() override { Arrange(); }
};

} // namespace dl::scene
