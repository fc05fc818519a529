#pragma once
// Turns what the window reports (keys, the mouse, fingers, a gamepad) into the game's input
// snapshot for one frame, and into the front-end's own menu actions. The events are plain
// structs so the mapping is checked without a window; Window.cpp translates SDL's events.
//
//   arrows, A / D, left stick x, d-pad   axis "Horizontal": a tap of a key (or the d-pad) steps it
//                                         one lane between -1, 0 and +1 and it stays there;
//                                         with hold-to-steer it is -1 / +1 while held
//   up / down, W / S, left stick y        axis "Vertical" (up is +1)
//   S, down, gamepad B                    button "SlowDown"
//   mouse                                 the pointer (render pixels, origin lower left) and the
//                                         primary button
//   fingers                               touches with their phases
//   Escape, gamepad back                  the back key (a key event) and Action::Back
//   Enter / Space, gamepad A              Action::Start     P, gamepad start   Action::Pause
//   R                                     Action::Resume    X                  Action::Stop
//   Q                                     Action::Quit
#include <cstdint>
#include <vector>

#include "app/common/Actions.h"
#include "platform/Input.h"
#include "platform/Math.h"

namespace dl::desktop {

enum class DeviceKey { Other, Left, Right, Up, Down, A, D, W, S, Space, Enter, Escape, P, R, X, Q };
enum class PadButton { Other, A, B, Back, Start, DpadLeft, DpadRight, DpadUp, DpadDown };

struct DeviceEvent {
    enum class Kind {
        KeyDown,
        KeyUp,
        PointerMove, // position: window points, origin at the upper left
        PointerDown, // the primary (left) button
        PointerUp,
        PointerLeave, // the pointer left the window
        FingerDown,   // position: 0..1 across the window, origin at the upper left
        FingerMove,
        FingerUp,
        PadAxisX, // value: the left stick, -1 (left) to 1
        PadAxisY, // value: -1 (up) to 1, as gamepads report it
        PadButtonDown,
        PadButtonUp,
        PadRemoved,
    };
    Kind kind = Kind::KeyDown;
    DeviceKey key = DeviceKey::Other;
    bool repeat = false; // a key held down long enough to repeat
    Vec2 position{};
    std::int64_t finger = 0;
    float value = 0;
    PadButton button = PadButton::Other;
};

// What the front-end itself does with a key or a click, beside the game's input: the actions
// every front-end shares.
using Action = app::Action;

// Moving through a menu's controls with keys or a gamepad (the event system's selection).
enum class Navigation { Up, Down, Left, Right, Submit };

// A clickable rectangle of the interface (render pixels, origin at the lower left).
struct ClickTarget {
    Rect rect;
    Action action;
};

class InputMapper {
public:
    // Sticks inside this are at rest (worn sticks do not sit at 0).
    static constexpr float kStickDeadZone = 0.25f;

    // The window's size in points and its drawable size in pixels (they differ on high-density
    // displays); positions are mapped from the first to the second.
    void SetViewport(int windowWidth, int windowHeight, int renderWidth, int renderHeight);
    // The interface's buttons for the clicks and taps that follow.
    void SetClickTargets(std::vector<ClickTarget> targets) { targets_ = std::move(targets); }

    // Hold-to-steer (the keys' axis follows what is held) instead of one lane per tap.
    void SetHoldToSteer(bool hold) { holdToSteer_ = hold; }
    [[nodiscard]] bool HoldToSteer() const { return holdToSteer_; }
    // The lane the keys last stepped to (-1, 0, +1).
    [[nodiscard]] int KeyLane() const { return keyLane_; }

    void Handle(const DeviceEvent& event);
    // Lets go of every key and button (the window lost focus: their releases may never come).
    void ReleaseAll();

    // The input of the frame about to run. Touches then move on as a touch screen reports
    // them: new and moved fingers become stationary, lifted ones go (a finger that came and
    // went between two frames is reported as begun, then as ended).
    [[nodiscard]] InputFrame NextFrame();
    // The actions since the last call, in order.
    [[nodiscard]] std::vector<Action> TakeActions();
    // The pointer presses and taps since the last call (render pixels), for the interface.
    [[nodiscard]] std::vector<Vec2> TakeClicks();
    // The menu navigation keys since the last call, in order.
    [[nodiscard]] std::vector<Navigation> TakeNavigation();

    // In render pixels, origin at the lower left.
    [[nodiscard]] Vec2 ToRender(Vec2 windowPoint) const;
    [[nodiscard]] Vec2 FingerToRender(Vec2 normalized) const;

private:
    struct Finger {
        std::int64_t device = 0;
        int id = 0;
        Touch touch;
        bool liftPending = false; // lifted before the frame that reports it as begun
    };
    struct PadHeld {
        bool left = false, right = false, up = false, down = false, slow = false;
    };
    static constexpr int kKeyCount = static_cast<int>(DeviceKey::Q) + 1;
    void OnKey(DeviceKey key, bool down, bool repeat);
    void OnPad(PadButton button, bool down);
    void Click(Vec2 renderPoint);
    [[nodiscard]] int FreeFingerId() const;
    [[nodiscard]] bool HeldKey(DeviceKey k) const { return keyHeld_[static_cast<int>(k)]; }

    int windowW_ = 1, windowH_ = 1, renderW_ = 1, renderH_ = 1;
    std::vector<ClickTarget> targets_;
    bool keyHeld_[kKeyCount] = {};
    PadHeld pad_;
    float stickX_ = 0, stickY_ = 0;
    bool slowPressed_ = false; // went down since the last frame (a tap shorter than a frame)
    Vec2 pointer_{};
    bool pointerPresent_ = false;
    bool primary_ = false;
    bool primaryPressed_ = false;
    std::vector<Finger> fingers_;
    std::vector<KeyEvent> keyEvents_;
    std::vector<Action> actions_;
    std::vector<Vec2> clicks_;
    std::vector<Navigation> navigation_;
    bool holdToSteer_ = false;
    int keyLane_ = 0;
};

} // namespace dl::desktop
