/*
 * Holds an image's fill amount within range and copies the component with its enabled state.
 */
#include "platform/Image.h"

#include <cmath>

namespace dl {

void Image::SetFillAmount(float amount) {
    // NaN leaves the old amount in place.
    if (!std::isnan(amount))
        fillAmount_ = Clamp01(amount);
}

std::unique_ptr<Component> Image::Clone() const {
    auto copy = std::make_unique<Image>();
    copy->color = color;
    copy->sprite = sprite;
    copy->raycastTarget = raycastTarget;
    copy->fillAmount_ = fillAmount_;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
