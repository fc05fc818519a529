#pragma once
// The input snapshot of one frame: touches, the pointer, named axes and buttons, and key events.
// The window (or a test) fills an InputFrame; the Runtime turns it into this frame's state, with
// "down" and "up" edges computed against the previous frame.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Math.h"

namespace dl {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{};      // screen pixels, origin at the lower left
    Vec2 deltaPosition{}; // movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class Key { None, Escape, Space, Enter, Left, Right, Up, Down, A, D, S, W, F1 };

// A key event as the interface sees it (the "back" key arrives as Escape).
struct KeyEvent {
    Key key = Key::None;
    bool down = true;
};

// What a window or test supplies for one frame. Touches carry their phases as the device
// reported them; axes and buttons are the values held during the frame.
struct InputFrame {
    std::vector<Touch> touches;
    Vec2 pointer{};
    bool pointerPresent = false;
    bool primaryButton = false;
    std::vector<std::pair<std::string, float>> axes;
    std::vector<std::pair<std::string, bool>> buttons;
    std::vector<KeyEvent> keys;
};

class InputState {
public:
    [[nodiscard]] int TouchCount() const { return static_cast<int>(touches_.size()); }
    [[nodiscard]] const Touch& GetTouch(int index) const { return touches_.at(index); }
    [[nodiscard]] const std::vector<Touch>& Touches() const { return touches_; }

    [[nodiscard]] Vec2 PointerPosition() const { return pointer_; }
    [[nodiscard]] bool PointerPresent() const { return pointerPresent_; }
    [[nodiscard]] bool PrimaryButton() const { return primary_; }
    [[nodiscard]] bool PrimaryButtonDown() const { return primary_ && !primaryBefore_; }
    [[nodiscard]] bool PrimaryButtonUp() const { return !primary_ && primaryBefore_; }

    // 0 for an axis nobody set this frame.
    [[nodiscard]] float Axis(std::string_view name) const;
    [[nodiscard]] bool Button(std::string_view name) const;
    [[nodiscard]] bool ButtonDown(std::string_view name) const;
    [[nodiscard]] bool ButtonUp(std::string_view name) const;
    [[nodiscard]] const std::vector<KeyEvent>& KeyEvents() const { return keys_; }
    [[nodiscard]] bool KeyDown(Key key) const;

    // Takes the next frame's input; the previous frame's buttons become the edge reference.
    void Apply(const InputFrame& frame);

private:
    std::vector<Touch> touches_;
    Vec2 pointer_{};
    bool pointerPresent_ = false;
    bool primary_ = false;
    bool primaryBefore_ = false;
    std::vector<std::pair<std::string, float>> axes_;
    std::vector<std::pair<std::string, bool>> buttons_;
    std::vector<std::pair<std::string, bool>> buttonsBefore_;
    std::vector<KeyEvent> keys_;
};

} // namespace dl
