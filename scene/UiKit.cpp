/*
 * Creates interface objects through the parent's Runtime and hands back the part a caller goes on
 * to wire. Layout and Stretch set the rectangle; Panel builds on Layout, and the button, toggle
 * and slider build on Panel, so each control shares one object with its background Image.
 * MarkDefault is applied afterwards to a finished control's object.
 */
#include "scene/UiKit.h"

#include "platform/Button.h"
#include "platform/Image.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/Slider.h"
#include "platform/TextLabel.h"
#include "platform/Toggle.h"
#include "presentation/ButtonAnimator.h"
#include "presentation/DefaultSelectedButton.h"

namespace dl::scene {

ScreenRect& Layout(SceneObject& object, const Place& place) {
    auto* rect = object.GetComponent<ScreenRect>();
    // Reuses a rectangle the object already has, so a second call moves it instead of adding
    // another.
    if (!rect)
        rect = &object.AddComponent<ScreenRect>();
    // Both anchors on one point make sizeDelta the plain size, and the pivot on that same point
    // makes the position an edge distance: Top(0, 40, 1100, 80) ends up 1100 by 80 with its top
    // edge 40 below the parent's.
    rect->anchorMin = rect->anchorMax = rect->pivot = place.anchor;
    rect->anchoredPosition = place.position;
    rect->sizeDelta = place.size;
    return *rect;
}

ScreenRect& Stretch(SceneObject& object, float inset) {
    auto* rect = object.GetComponent<ScreenRect>();
    if (!rect)
        rect = &object.AddComponent<ScreenRect>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->pivot = {0.5f, 0.5f};
    rect->anchoredPosition = {};
    // Here the anchors span the parent, so sizeDelta is a difference from its size: an inset of 12
    // gives -24 on each axis, 12 at either side of the centred pivot.
    rect->sizeDelta = {-2 * inset, -2 * inset};
    return *rect;
}

SceneObject& Panel(SceneObject& parent, std::string name, const Place& place, Color color) {
    SceneObject& panel = parent.GetRuntime().CreateObject(std::move(name), &parent);
    Layout(panel, place);
    auto& image = panel.AddComponent<Image>();
    image.color = color;
    return panel;
}

TextLabel& Label(SceneObject& parent, std::string name, std::string_view text, const Place& place,
                 float fontSize, Color color) {
    SceneObject& object = parent.GetRuntime().CreateObject(std::move(name), &parent);
    Layout(object, place);
    auto& label = object.AddComponent<TextLabel>();
    label.SetText(text);
    label.fontSize = fontSize;
    label.color = color;
    return label;
}

Button& MakeButton(SceneObject& parent, std::string name, std::string_view caption,
                   const Place& place, std::function<void()> onClick, float fontSize, Color color) {
    SceneObject& object = Panel(parent, std::move(name), place, color);
    auto& button = object.AddComponent<Button>();
    object.AddComponent<ButtonAnimator>();
    // An empty caption creates no child, which leaves the button free for the caller's own labels.
    if (!caption.empty()) {
        SceneObject& text = parent.GetRuntime().CreateObject("Label", &object);
        Stretch(text, 12);
        auto& label = text.AddComponent<TextLabel>();
        label.SetText(caption);
        label.fontSize = fontSize;
        label.color = palette::kText;
    }
    // An empty std::function throws when called, so it is not registered.
    if (onClick)
        button.onClick.AddListener(std::move(onClick));
    return button;
}

Toggle& MakeToggle(SceneObject& parent, std::string name, const Place& place) {
    SceneObject& object = Panel(parent, std::move(name), place, palette::kButtonQuiet);
    object.AddComponent<ButtonAnimator>();
    return object.AddComponent<Toggle>();
}

Slider& MakeSlider(SceneObject& parent, std::string name, const Place& place, float min, float max,
                   bool wholeNumbers) {
    SceneObject& object = Panel(parent, std::move(name), place, palette::kButtonQuiet);
    object.AddComponent<ButtonAnimator>();
    auto& slider = object.AddComponent<Slider>();
    slider.SetWholeNumbers(wholeNumbers);
    slider.SetMinValue(min);
    slider.SetMaxValue(max);
    return slider;
}

void MarkDefault(SceneObject& control) {
    control.AddComponent<DefaultSelectedButton>();
}

} // namespace dl::scene
