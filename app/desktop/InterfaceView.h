#pragma once
// The interface as the desktop draws it: every canvas of the scene walked in drawing order
// (canvases by sorting order, then the tree depth first), each active object drawn from its own
// controls: images with their colour and fill, text labels in the glyph atlas's type, buttons,
// toggles and sliders with their state, canvas groups fading whole branches. What the game's
// components set is what is drawn; nothing here reads the run's globals. Building it needs no
// window: the elements list says what lies where, for the layout tests.
#include <string>
#include <vector>

#include "app/desktop/UiMesh.h"
#include "platform/Math.h"

namespace dl {
class Runtime;
class SceneObject;
} // namespace dl

namespace dl::desktop {

class GlyphAtlas;

struct UiElement {
    enum class Kind { Image, Text, Button, Toggle, Slider };
    Kind kind = Kind::Image;
    const SceneObject* object = nullptr;
    // The object's rectangle, screen pixels from the lower left; inside a scroll view, the part
    // of it the view's window shows (what lies wholly outside is neither drawn nor listed).
    Rect rect{};
    // Text only: the label's text, the box its drawn glyphs fill, the size it was drawn at, and
    // the control (button, toggle, slider) the label belongs to, if any.
    std::string text;
    Rect textRect{};
    int pixels = 0;
    const SceneObject* control = nullptr;
    Rect controlRect{};
    bool selected = false;     // a control that is the event system's selection
    bool interactable = false; // a control the player can use now
};

class InterfaceView {
public:
    // Text smaller than this many pixels would not be read; a label shrinks no further.
    static constexpr int kMinTextPixels = 9;

    explicit InterfaceView(GlyphAtlas& atlas) : atlas_(&atlas) {}

    void Build(Runtime& runtime);

    [[nodiscard]] const UiMesh& Mesh() const { return mesh_; }
    [[nodiscard]] const std::vector<UiElement>& Elements() const { return elements_; }
    // The first text element whose text contains `part`, or nullptr (tests and tools).
    [[nodiscard]] const UiElement* FindText(std::string_view part) const;
    // Whether the control is drawn under the point: a press on a part a scroll view hides, or
    // on a control no longer drawn, reaches nothing.
    [[nodiscard]] bool ShowsControlAt(const SceneObject& control, Vec2 point) const;

private:
    struct Context {
        Rect rect;       // the rectangle children without a ScreenRect of their own fill
        float scale = 1; // screen pixels per canvas unit
        Rect clip = UiMesh::kNoClip; // the window of the scroll views around
        const SceneObject* control = nullptr;
        Rect controlRect{};
        bool controlEnabled = true;
    };
    void BuildOnce(Runtime& runtime);
    void Walk(const SceneObject& object, Context context);
    void DrawLabel(const SceneObject& object, const Context& context, float alpha);

    GlyphAtlas* atlas_;
    UiMesh mesh_;
    std::vector<UiElement> elements_;
    const SceneObject* selected_ = nullptr;
};

} // namespace dl::desktop
