/*
 * Drives the runtime on input set from code. The touch, pointer, axis, button and key calls only
 * edit one pending frame; nothing reaches the runtime until Step hands it over. Step then ages
 * that frame: lifted touches go and key presses are cleared, while pointer, axes and buttons hold
 * until changed.
 */
#include "platform/HeadlessDriver.h"

#include <algorithm>

namespace dl {

void HeadlessDriver::Step() {
    Step(dt_);
}

void HeadlessDriver::Step(float dt) {
    runtime_.Step(dt, &frame_);
    // What a touch screen reports next: new and moved fingers become stationary, lifted ones go.
    std::erase_if(frame_.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : frame_.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    frame_.keys.clear();
}

void HeadlessDriver::Run(int frames) {
    for (int i = 0; i < frames; ++i)
        Step();
}

void HeadlessDriver::RunFor(float seconds) {
    const double end = runtime_.RealTime() + seconds;
    // Runs at least one step, even for zero seconds. The 1e-9 keeps a rounding shortfall in the
    // clock from costing an extra step.
    do
        Step();
    while (runtime_.RealTime() + 1e-9 < end);
}

void HeadlessDriver::TouchDown(int fingerId, Vec2 position) {
    TouchUp(fingerId);
    // The old entry goes outright, so a finger put down twice has one fresh touch, not two under
    // one id.
    std::erase_if(frame_.touches, [&](const Touch& t) { return t.fingerId == fingerId; });
    frame_.touches.push_back({fingerId, position, {}, TouchPhase::Began});
}

void HeadlessDriver::TouchMove(int fingerId, Vec2 position) {
    for (Touch& t : frame_.touches)
        if (t.fingerId == fingerId) {
            // Moves between two steps add up: 0 to 3, then 3 to 5, gives a delta of 5.
            t.deltaPosition = t.deltaPosition + (position - t.position);
            t.position = position;
            // A touch not yet stepped stays Began, so the runtime still sees its start.
            if (t.phase != TouchPhase::Began)
                t.phase = TouchPhase::Moved;
        }
}

void HeadlessDriver::TouchUp(int fingerId) {
    for (Touch& t : frame_.touches)
        if (t.fingerId == fingerId)
            t.phase = TouchPhase::Ended;
}

void HeadlessDriver::SetPointer(Vec2 position, bool primaryDown) {
    frame_.pointer = position;
    frame_.pointerPresent = true;
    frame_.primaryButton = primaryDown;
}

void HeadlessDriver::ClearPointer() {
    frame_.pointerPresent = false;
    frame_.primaryButton = false;
}

void HeadlessDriver::SetAxis(std::string_view name, float value) {
    for (auto& [n, v] : frame_.axes)
        if (n == name) {
            v = value;
            return;
        }
    frame_.axes.emplace_back(std::string(name), value);
}

void HeadlessDriver::SetButton(std::string_view name, bool held) {
    for (auto& [n, v] : frame_.buttons)
        if (n == name) {
            v = held;
            return;
        }
    frame_.buttons.emplace_back(std::string(name), held);
}

void HeadlessDriver::PressKey(Key key) {
    frame_.keys.push_back({key, true});
}

} // namespace dl
