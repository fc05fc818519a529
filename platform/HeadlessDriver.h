#pragma once
// Steps a Runtime without a window: a fixed or chosen dt per frame and scripted input. Input
// that a person would hold (a finger on the screen, an axis, a button) stays held across frames
// until released; touch phases (began, moved, stationary, ended) follow from what the script
// does, as a touch screen would report them.
#include <string>
#include <string_view>

#include "platform/Input.h"
#include "platform/Runtime.h"

namespace dl {

class HeadlessDriver {
public:
    explicit HeadlessDriver(Runtime& runtime, float dt = 1.0f / 60.0f)
        : runtime_(runtime), dt_(dt) {}

    void SetDt(float dt) { dt_ = dt; }
    [[nodiscard]] float Dt() const { return dt_; }

    // One frame with the held input, then the touch phases move on.
    void Step();
    void Step(float dt);
    void Run(int frames);
    // Steps until `seconds` of real time have passed (at least one frame).
    void RunFor(float seconds);

    // --- scripted input, taking effect in the next frame ---
    void TouchDown(int fingerId, Vec2 position);
    void TouchMove(int fingerId, Vec2 position);
    void TouchUp(int fingerId);
    void SetPointer(Vec2 position, bool primaryDown);
    void ClearPointer();
    void SetAxis(std::string_view name, float value);
    void SetButton(std::string_view name, bool held);
    void PressKey(Key key); // a down event in the next frame
    void SetFocus(bool hasFocus) { runtime_.SetFocus(hasFocus); }

    [[nodiscard]] Runtime& GetRuntime() { return runtime_; }

private:
    Runtime& runtime_;
    float dt_;
    InputFrame frame_;
};

} // namespace dl
