#pragma once
// The screens the main scene shows, read as a list for the terminal: every active label, button,
// toggle and slider on the topmost canvas, in reading order (top to bottom, left to right),
// the labels inside a control taken as its caption, the controls on one row of the screen
// joined into one line. Nothing here knows a screen by name: a new screen shows up as it is
// built. Moving through the list moves the event system's selection.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace dl {
class SceneObject;
}

namespace dl::headless {

struct MenuEntry {
    enum class Kind { Text, Button, Toggle, Slider };
    Kind kind = Kind::Text;
    std::string text; // a label's text, or a control's captions joined with spaces
    SceneObject* control = nullptr;
    Rect rect{};         // canvas units, from the lower left
    bool usable = false; // a control the player can press now
    bool selected = false;
    bool on = false; // toggles
    float value = 0, min = 0, max = 0;
    bool wholeNumbers = false; // sliders
};

class MenuList {
public:
    // The list of what is active under `canvas` now, with the event system's selection marked.
    [[nodiscard]] static MenuList Collect(const SceneObject& canvas, const SceneObject* selected);

    [[nodiscard]] const std::vector<MenuEntry>& Entries() const { return entries_; }
    // Indices into Entries(), one group per row of the screen.
    [[nodiscard]] const std::vector<std::vector<std::size_t>>& Rows() const { return rows_; }
    // The rows as text: buttons "[ START ]", unusable ones "( RESUME )", toggles "[x]" / "[ ]",
    // sliders as a bar with the value; the selected control between ">>" and "<<".
    [[nodiscard]] std::vector<std::string> Lines() const;
    // The row holding the selection (0 when nothing shown is selected).
    [[nodiscard]] std::size_t SelectedRow() const;

    // The usable control `step` places after `current` in reading order, wrapping around.
    // Without a usable current one: the usable control marked as its screen's default, else
    // the first usable one; nullptr when nothing can be used.
    [[nodiscard]] SceneObject* Step(const SceneObject* current, int step) const;
    // The entry for `control`, or nullptr when it is not shown.
    [[nodiscard]] const MenuEntry* Find(const SceneObject* control) const;

private:
    std::vector<MenuEntry> entries_;
    std::vector<std::vector<std::size_t>> rows_;
};

// How an entry reads in a line (without the selection marks).
[[nodiscard]] std::string EntryText(const MenuEntry& entry);

} // namespace dl::headless
