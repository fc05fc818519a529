#pragma once
// A picture on the interface: a sprite (by asset name) tinted by a colour, optionally filled
// only in part (bars, radial timers).
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace dl {

class Image : public Component {
public:
    Color color{};
    std::string sprite; // the sprite asset's name; empty: a plain coloured rectangle
    // Whether pointer input stops at this picture (and so reaches the control it belongs to).
    bool raycastTarget = true;

    // Clamped to [0, 1]; NaN is ignored.
    void SetFillAmount(float amount);
    [[nodiscard]] float FillAmount() const { return fillAmount_; }

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

private:
    float fillAmount_ = 1;
};

} // namespace dl
