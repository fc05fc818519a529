#pragma once
// Small builders for the interface's scene data: rectangles laid out on the phone portrait
// reference canvas, panels, labels, and buttons, toggles and sliders with their captions
// inside them. A Place puts a rectangle's anchor point at a fraction of its parent and the
// same point of the rectangle `position` canvas units from it.
#include <functional>
#include <string>
#include <string_view>

#include "platform/Math.h"

namespace dl {

class Button;
class ScreenRect;
class SceneObject;
class Slider;
class TextLabel;
class Toggle;

namespace scene {

// The reference canvas the screens are laid out on (a phone held upright).
inline constexpr float kCanvasWidth = 1440;
inline constexpr float kCanvasHeight = 2960;

struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 position{};
    Vec2 size{100, 100};
};
// Places named after the parent's edge they hang from.
[[nodiscard]] inline Place Top(float x, float y, float w, float h) {
    return {{0.5f, 1}, {x, -y}, {w, h}};
}
[[nodiscard]] inline Place TopLeft(float x, float y, float w, float h) {
    return {{0, 1}, {x, -y}, {w, h}};
}
[[nodiscard]] inline Place TopRight(float x, float y, float w, float h) {
    return {{1, 1}, {-x, -y}, {w, h}};
}
[[nodiscard]] inline Place Bottom(float x, float y, float w, float h) {
    return {{0.5f, 0}, {x, y}, {w, h}};
}
[[nodiscard]] inline Place Center(float x, float y, float w, float h) {
    return {{0.5f, 0.5f}, {x, y}, {w, h}};
}

namespace palette {
inline constexpr Color kText{1, 1, 1, 1};
inline constexpr Color kDim{0.75f, 0.8f, 0.9f, 1};
inline constexpr Color kAccent{1, 0.85f, 0.2f, 1};
inline constexpr Color kPanel{0.08f, 0.09f, 0.14f, 0.92f};
inline constexpr Color kButton{0.16f, 0.42f, 0.85f, 1};
inline constexpr Color kButtonQuiet{0.25f, 0.27f, 0.35f, 1};
inline constexpr Color kShade{0, 0, 0, 0.6f};
} // namespace palette

ScreenRect& Layout(SceneObject& object, const Place& place);
// Fills the parent, `inset` canvas units inside each edge.
ScreenRect& Stretch(SceneObject& object, float inset = 0);

// A rectangle with a picture (a plain colour).
SceneObject& Panel(SceneObject& parent, std::string name, const Place& place, Color color);
TextLabel& Label(SceneObject& parent, std::string name, std::string_view text, const Place& place,
                 float fontSize = 48, Color color = palette::kText);
// A button with its caption label ("Label") filling it; `onClick` runs on a press.
Button& MakeButton(SceneObject& parent, std::string name, std::string_view caption,
                   const Place& place, std::function<void()> onClick, float fontSize = 56,
                   Color color = palette::kButton);
// A switch (its picture is the knob); no caption of its own.
Toggle& MakeToggle(SceneObject& parent, std::string name, const Place& place);
// A slider over [min, max] (whole numbers when asked).
Slider& MakeSlider(SceneObject& parent, std::string name, const Place& place, float min, float max,
                   bool wholeNumbers);
// Marks the control key and gamepad navigation starts from on its screen.
void MarkDefault(SceneObject& control);

} // namespace scene
} // namespace dl
