/*
 * Keeps a number between two limits, optionally whole, and reports its changes. Setters end in
 * Set(), which fits the value and notifies only if the result differs.
 */
#include "platform/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"

namespace dl {

float Slider::Fit(float value) const {
    const float lo = std::min(min_, max_);
    const float hi = std::max(min_, max_);
    value = std::clamp(value, lo, hi);
    // Rounding can step over a fractional limit, so it is clamped again: 2.6 with a maximum of 2.6
    // rounds to 3 and returns to 2.6.
    if (whole_)
        value = std::clamp(std::nearbyint(value), lo, hi); // ties go to the even neighbour
    return value;
}

void Slider::Set(float value, bool notify) {
    if (std::isnan(value))
        return;
    const float fitted = Fit(value);
    if (fitted == value_)
        return;
    value_ = fitted;
    if (notify)
        onValueChanged.Invoke(value_);
}

void Slider::SetValue(float value) {
    Set(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
    Set(value, false);
}

void Slider::SetMinValue(float min) {
    if (std::isnan(min) || min == min_)
        return;
    min_ = min;
    // Fits the present value to the new limit, with a notice if that moves it.
    Set(value_, true);
}

void Slider::SetMaxValue(float max) {
    if (std::isnan(max) || max == max_)
        return;
    max_ = max;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
    if (whole == whole_)
        return;
    whole_ = whole;
    Set(value_, true);
}

float Slider::NormalizedValue() const {
    if (max_ == min_)
        return 0;
    // Works with reversed limits too: from 10 to 0, a value of 7.5 gives 0.25.
    return (value_ - min_) / (max_ - min_);
}

void Slider::SetNormalizedValue(float fraction) {
    if (std::isnan(fraction))
        return;
    SetValue(min_ + (max_ - min_) * Clamp01(fraction));
}

bool Slider::Move(float value) {
    if (!IsInteractable())
        return false;
    SetValue(value);
    return true;
}

bool Slider::OnClick(const Vec2* screenPoint) {
    const ScreenRect* rect = Owner().GetComponent<ScreenRect>();
    if (!screenPoint || !rect)
        return false;
    // The click and the rectangle are both in pixels, so no scale factor is needed.
    const Rect r = rect->PixelRect();
    if (r.width <= 0)
        return false;
    SetNormalizedValue((screenPoint->x - r.x) / r.width);
    return true;
}

} // namespace dl
