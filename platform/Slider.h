#pragma once
// A value picked along a range (settings sliders, in-run bars). The value always lies in the
// range (and is a whole number when wholeNumbers is set); listeners hear only real changes.
#include "platform/Selectable.h"
#include "platform/UiEvent.h"

namespace dl {

class Slider : public Selectable {
public:
    UiEvent<float> onValueChanged;

    [[nodiscard]] float MinValue() const { return min_; }
    [[nodiscard]] float MaxValue() const { return max_; }
    [[nodiscard]] bool WholeNumbers() const { return whole_; }
    [[nodiscard]] float Value() const { return value_; }
    // The value as a fraction of the range (0 when the range is empty).
    [[nodiscard]] float NormalizedValue() const;

    // Changing the range or wholeNumbers re-fits the value (notifying when that changes it).
    // A minimum above the maximum is allowed; the value then lies between the two.
    void SetMinValue(float min);
    void SetMaxValue(float max);
    void SetWholeNumbers(bool whole);
    // Clamped to the range, rounded to the nearest whole number (halves to even) when
    // wholeNumbers is set; NaN is ignored.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    void SetNormalizedValue(float fraction);
    // What dragging the handle does: sets the value when the player can reach the slider.
    // Returns whether the player could.
    bool Move(float value);

protected:
    bool OnClick(const Vec2* screenPoint) override;

private:
    [[nodiscard]] float Fit(float value) const;
    void Set(float value, bool notify);

    float min_ = 0;
    float max_ = 1;
    bool whole_ = false;
    float value_ = 0;
};

} // namespace dl
