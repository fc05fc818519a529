/*
 * Collects device events as they arrive and samples them once per frame. Handle updates what is
 * held and queues what happens once; NextFrame builds the InputFrame from both and resets the
 * per-frame part. Actions, clicks and navigation stay in queues of their own until the matching
 * Take call. Presses shorter than a frame are latched so that the next frame still sees them. The
 * viewport and click targets have to be set before the events they apply to, because positions are
 * converted and clicks matched on arrival.
 */
#include "app/desktop/InputMapper.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dl::desktop {

namespace {

// The keys the game's interface knows get a key event of their own.
Key GameKey(DeviceKey k) {
    // P, R, X and Q have no case, so they produce actions but no key events.
    switch (k) {
    case DeviceKey::Escape:
        return Key::Escape;
    case DeviceKey::Space:
        return Key::Space;
    case DeviceKey::Enter:
        return Key::Enter;
    case DeviceKey::Left:
        return Key::Left;
    case DeviceKey::Right:
        return Key::Right;
    case DeviceKey::Up:
        return Key::Up;
    case DeviceKey::Down:
        return Key::Down;
    case DeviceKey::A:
        return Key::A;
    case DeviceKey::D:
        return Key::D;
    case DeviceKey::S:
        return Key::S;
    case DeviceKey::W:
        return Key::W;
    default:
        return Key::None;
    }
}

float DeadZone(float v) {
    // A broken reading counts as a stick at rest, so NaN cannot reach the axes.
    if (!std::isfinite(v))
        return 0;
    v = Clamp(v, -1.0f, 1.0f);
    if (std::fabs(v) < InputMapper::kStickDeadZone)
        return 0;
    // Rescaled so the stick still reaches every value from the edge of the dead zone on.
    const float sign = v < 0 ? -1.0f : 1.0f;
    // With a dead zone of 0.25, a reading of 0.25 gives 0, 0.625 gives 0.5 and 1 gives 1, so there
    // is no jump at the edge.
    return sign * (std::fabs(v) - InputMapper::kStickDeadZone) /
           (1.0f - InputMapper::kStickDeadZone);
}

// Holding both directions cancels out to 0.
float KeyAxis(bool negative, bool positive) {
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

// The stronger of the keys (and d-pad) and the stick wins, so a resting stick does not cancel a
// key.
float Combine(float keys, float stick) {
    // A tie goes to the keys: keys at 1 against a stick at -1 give 1, while resting keys let a
    // stick at -0.5 through.
    return std::fabs(stick) > std::fabs(keys) ? stick : keys;
}

} // namespace

void InputMapper::SetViewport(int windowWidth, int windowHeight, int renderWidth,
                              int renderHeight) {
    // A size of 0 is raised to 1, which keeps the divisions in ToRender valid.
    windowW_ = std::max(windowWidth, 1);
    windowH_ = std::max(windowHeight, 1);
    renderW_ = std::max(renderWidth, 1);
    renderH_ = std::max(renderHeight, 1);
}

// Scales and flips y: with an 800 x 600 window drawn at 1600 x 1200, the point (100, 50) becomes
// (200, 1100). Points outside the window are not clamped, unlike fingers.
Vec2 InputMapper::ToRender(Vec2 p) const {
    const float sx = static_cast<float>(renderW_) / static_cast<float>(windowW_);
    const float sy = static_cast<float>(renderH_) / static_cast<float>(windowH_);
    return {p.x * sx, static_cast<float>(renderH_) - p.y * sy};
}

Vec2 InputMapper::FingerToRender(Vec2 n) const {
    return {Clamp01(n.x) * static_cast<float>(renderW_),
            (1.0f - Clamp01(n.y)) * static_cast<float>(renderH_)};
}

// Returns the lowest id not in use, so ids 0 and 2 give 1. A lifted finger keeps its id until
// NextFrame has reported it as ended.
int InputMapper::FreeFingerId() const {
    int id = 0;
    while (
        std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; }))
        ++id;
    return id;
}

// Records the point even when it hits nothing. Where targets overlap, the first in the list wins
// and only its action is queued.
void InputMapper::Click(Vec2 p) {
    clicks_.push_back(p);
    for (const ClickTarget& t : targets_)
        if (t.rect.Contains(p)) {
            actions_.push_back(t.action);
            return;
        }
}

void InputMapper::OnKey(DeviceKey key, bool down, bool repeat) {
    // Read before the state is overwritten, since the slow-down latch below needs the change from
    // up to down.
    const bool wasHeld = HeldKey(key);
    keyHeld_[static_cast<int>(key)] = down;
    if (down && !wasHeld && (key == DeviceKey::S || key == DeviceKey::Down))
        slowPressed_ = true;
    // Both presses and releases are passed on, but repeats are dropped, so holding a key does not
    // flood the frame with events.
    if (const Key k = GameKey(key); k != Key::None && !repeat)
        keyEvents_.push_back({k, down});
    // Everything below answers fresh presses only. Releases stop here, which is why the stepped
    // lane stays where it is when the key comes up.
    if (!down || repeat)
        return;
    switch (key) {
    case DeviceKey::Left:
    case DeviceKey::A:
        // Stops at the outer lane: from +1, three taps to the left give 0, -1 and -1 again. The
        // lane is stepped in hold-to-steer mode too, although NextFrame does not read it then.
        keyLane_ = std::max(-1, keyLane_ - 1);
        navigation_.push_back(Navigation::Left);
        break;
    case DeviceKey::Right:
    case DeviceKey::D:
        keyLane_ = std::min(1, keyLane_ + 1);
        navigation_.push_back(Navigation::Right);
        break;
    case DeviceKey::Up:
    case DeviceKey::W:
        navigation_.push_back(Navigation::Up);
        break;
    case DeviceKey::Down:
    case DeviceKey::S:
        navigation_.push_back(Navigation::Down);
        break;
    default:
        break;
    }
    switch (key) {
    case DeviceKey::Escape:
        actions_.push_back(Action::Back);
        break;
    case DeviceKey::Enter:
    case DeviceKey::Space:
        // One press fills two queues: Submit for the menu selection and Start as an action.
        navigation_.push_back(Navigation::Submit);
        actions_.push_back(Action::Start);
        break;
    case DeviceKey::P:
        actions_.push_back(Action::Pause);
        break;
    case DeviceKey::R:
        actions_.push_back(Action::Resume);
        break;
    case DeviceKey::X:
        actions_.push_back(Action::Stop);
        break;
    case DeviceKey::Q:
        actions_.push_back(Action::Quit);
        break;
    default:
        break;
    }
}

void InputMapper::OnPad(PadButton button, bool down) {
    switch (button) {
    case PadButton::DpadLeft:
        // Pad events reach this method without a repeat flag, so the stored state tells a new
        // press from a repeated one. The d-pad steps the same lane as the keys.
        if (down && !pad_.left) {
            keyLane_ = std::max(-1, keyLane_ - 1);
            navigation_.push_back(Navigation::Left);
        }
        pad_.left = down;
        break;
    case PadButton::DpadRight:
        if (down && !pad_.right) {
            keyLane_ = std::min(1, keyLane_ + 1);
            navigation_.push_back(Navigation::Right);
        }
        pad_.right = down;
        break;
    case PadButton::DpadUp:
        if (down && !pad_.up)
            navigation_.push_back(Navigation::Up);
        pad_.up = down;
        break;
    case PadButton::DpadDown:
        if (down && !pad_.down)
            navigation_.push_back(Navigation::Down);
        pad_.down = down;
        break;
    case PadButton::B:
        pad_.slow = down;
        // Latched so that a tap released before NextFrame still counts as one frame of slowing
        // down.
        if (down)
            slowPressed_ = true;
        break;
    case PadButton::A:
        if (down) {
            navigation_.push_back(Navigation::Submit);
            actions_.push_back(Action::Start);
        }
        break;
    case PadButton::Start:
        if (down)
            actions_.push_back(Action::Pause);
        break;
    case PadButton::Back:
        // Sent for press and release alike, so the game sees the same pair of events as from the
        // Escape key.
        keyEvents_.push_back({Key::Escape, down});
        if (down)
            actions_.push_back(Action::Back);
        break;
    default:
        break;
    }
}

void InputMapper::Handle(const DeviceEvent& e) {
    using K = DeviceEvent::Kind;
    switch (e.kind) {
    case K::KeyDown:
    case K::KeyUp:
        OnKey(e.key, e.kind == K::KeyDown, e.repeat);
        break;
    case K::PointerMove:
        pointer_ = ToRender(e.position);
        pointerPresent_ = true;
        break;
    case K::PointerDown:
        pointer_ = ToRender(e.position);
        pointerPresent_ = true;
        primary_ = true;
        // Stays set until NextFrame even if the button comes up first, so a fast click is still
        // reported as pressed.
        primaryPressed_ = true;
        Click(pointer_);
        break;
    case K::PointerUp:
        pointer_ = ToRender(e.position);
        primary_ = false;
        break;
    case K::PointerLeave:
        pointerPresent_ = false;
        // A button held while the pointer leaves counts as released.
        primary_ = false;
        break;
    case K::FingerDown: {
        // A device that reports the same finger twice: the first one is lifted.
        std::erase_if(fingers_, [&](const Finger& f) { return f.device == e.finger; });
        Finger f;
        f.device = e.finger;
        // Chosen before the finger joins the list; otherwise its own default id of 0 would count
        // as taken.
        f.id = FreeFingerId();
        f.touch = {f.id, FingerToRender(e.position), {}, TouchPhase::Began};
        fingers_.push_back(f);
        Click(f.touch.position);
        break;
    }
    case K::FingerMove:
        for (Finger& f : fingers_)
            if (f.device == e.finger && !f.liftPending && f.touch.phase != TouchPhase::Ended) {
                const Vec2 p = FingerToRender(e.position);
                // Moves within one frame add up: from x 100 to 110 and then 125 gives a delta of
                // 25. The delta must be computed before the position is overwritten.
                f.touch.deltaPosition = f.touch.deltaPosition + (p - f.touch.position);
                f.touch.position = p;
                if (f.touch.phase != TouchPhase::Began)
                    f.touch.phase = TouchPhase::Moved;
            }
        break;
    case K::FingerUp:
        for (Finger& f : fingers_)
            if (f.device == e.finger) {
                // Began here means no frame has reported the touch yet, as NextFrame always moves
                // it on. Ending it now would hide the touch's start, so the lift waits for one
                // frame.
                if (f.touch.phase == TouchPhase::Began)
                    f.liftPending = true;
                else
                    f.touch.phase = TouchPhase::Ended;
            }
        break;
    case K::PadAxisX:
        stickX_ = DeadZone(e.value);
        break;
    case K::PadAxisY:
        stickY_ = DeadZone(e.value);
        break;
    case K::PadButtonDown:
    case K::PadButtonUp:
        OnPad(e.button, e.kind == K::PadButtonDown);
        break;
    case K::PadRemoved:
        pad_ = {};
        stickX_ = stickY_ = 0;
        break;
    }
}

// Queues a release event for each held key the game knows, so none stays pressed on its side. The
// stepped lane, the fingers and events already queued are left as they are.
void InputMapper::ReleaseAll() {
    for (int i = 0; i < kKeyCount; ++i)
        if (keyHeld_[i]) {
            keyHeld_[i] = false;
            if (const Key k = GameKey(static_cast<DeviceKey>(i)); k != Key::None)
                keyEvents_.push_back({k, false});
        }
    pad_ = {};
    stickX_ = stickY_ = 0;
    primary_ = false;
}

InputFrame InputMapper::NextFrame() {
    InputFrame f;
    using DK = DeviceKey;
    const bool left = HeldKey(DK::Left) || HeldKey(DK::A) || pad_.left;
    const bool right = HeldKey(DK::Right) || HeldKey(DK::D) || pad_.right;
    const bool up = HeldKey(DK::Up) || HeldKey(DK::W) || pad_.up;
    const bool down = HeldKey(DK::Down) || HeldKey(DK::S) || pad_.down;
    // One lane per tap holds the stepped lane; hold-to-steer reads the keys as they are.
    const float keys = holdToSteer_ ? KeyAxis(left, right) : static_cast<float>(keyLane_);
    const float h = Combine(keys, stickX_);
    // Gamepads report up as negative; the game's "Vertical" is positive up.
    const float v = Combine(KeyAxis(down, up), -stickY_);
    f.axes = {{"Horizontal", h}, {"Vertical", v}};
    const bool slowHeld = HeldKey(DK::S) || HeldKey(DK::Down) || pad_.slow;
    // The latch is combined with the held state, then cleared below, so a short tap lasts exactly
    // one frame.
    f.buttons = {{"SlowDown", slowHeld || slowPressed_}};
    f.pointer = pointer_;
    f.pointerPresent = pointerPresent_;
    f.primaryButton = primary_ || primaryPressed_;
    f.keys = std::move(keyEvents_);
    // A moved-from vector has no guaranteed content; clearing it makes sure the next frame starts
    // empty.
    keyEvents_.clear();
    slowPressed_ = false;
    primaryPressed_ = false;

    for (const Finger& finger : fingers_)
        f.touches.push_back(finger.touch);
    // Removed only after being copied into the frame, so each lift is reported once.
    std::erase_if(fingers_, [](const Finger& g) {
        return g.touch.phase == TouchPhase::Ended || g.touch.phase == TouchPhase::Canceled;
    });
    for (Finger& finger : fingers_) {
        finger.touch.deltaPosition = {};
        // A finger that came and went between two frames is Began in the first frame, Ended in the
        // next and gone after that.
        if (finger.liftPending) {
            finger.touch.phase = TouchPhase::Ended;
            finger.liftPending = false;
        } else {
            finger.touch.phase = TouchPhase::Stationary;
        }
    }
    return f;
}

std::vector<Vec2> InputMapper::TakeClicks() {
    std::vector<Vec2> out = std::move(clicks_);
    clicks_.clear();
    return out;
}

std::vector<Navigation> InputMapper::TakeNavigation() {
    std::vector<Navigation> out = std::move(navigation_);
    navigation_.clear();
    return out;
}

// Emptying the queue on return means each action is handed out once; a second call without new
// events gives an empty list.
std::vector<Action> InputMapper::TakeActions() {
    std::vector<Action> out = std::move(actions_);
    actions_.clear();
    return out;
}

} // namespace dl::desktop
