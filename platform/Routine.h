#pragma once
// Routines: sequences of steps that the runtime runs between frames, written as C++20
// coroutines. A routine belongs to a scene object and stops for good when that object is
// destroyed (or when its handle is stopped).
//
//     Routine Blink(ShipInterface& ship) {
//         for (int i = 0; i < 3; ++i) {
//             ship.SetVisible(false);
//             co_await WaitRealSeconds(0.1f);
//             ship.SetVisible(true);
//             co_await WaitRealSeconds(0.1f);
//         }
//     }
//     owner.StartRoutine(Blink(ship));
//
// A started routine runs at once up to its first wait. Waits resume in the routine step of a
// later frame (never the frame the wait began), except WaitEndOfFrame, which resumes at the end
// of the current frame. Seconds waits resume in the first routine step at which the clock has
// moved on by at least the given time.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Operation.h"

namespace dl {

class SceneObject;

struct WaitFrames {
    int frames = 1;
};
struct WaitEndOfFrame {};
// Seconds of the scaled game clock: frozen while the time scale is 0.
struct WaitSeconds {
    float seconds = 0;
};
// Seconds of real time: runs while the game is frozen.
struct WaitRealSeconds {
    float seconds = 0;
};
// Resumes in the first routine step in which the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
};

namespace detail {
struct RoutineState {
    bool done = false;
    bool stopRequested = false;
};
} // namespace detail

class Routine;

// Observes a started routine: whether it has finished, and a way to stop it early.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineState> state)
        : state_(std::move(state)) {}
    // True once the routine returned, was stopped or lost its owner (and for an empty handle).
    [[nodiscard]] bool IsDone() const { return !state_ || state_->done; }
    // Stops the routine before its next step; harmless when it is already done.
    void Stop() {
        if (state_)
            state_->stopRequested = true;
    }

    // The shared state behind the handle (for the runtime).
    [[nodiscard]] const std::shared_ptr<detail::RoutineState>& SharedState() const {
        return state_;
    }

private:
    std::shared_ptr<detail::RoutineState> state_;
};

class Routine {
public:
    enum class WaitKind { None, Frames, EndOfFrame, ScaledTime, RealTime, Condition, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        long untilFrame = 0;   // Frames: resume at or after this frame number
        double untilTime = 0;  // ScaledTime / RealTime: resume when the clock reaches it
        long startedFrame = 0; // the frame the current wait began in
        std::function<bool()> condition;
        std::shared_ptr<detail::RoutineState> child; // Child: the awaited routine
        SceneObject* owner = nullptr;                // set by the runtime when started
        std::exception_ptr error;

        // Frames are recycled by the runtime (engine/Runtime.cpp).
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size);

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always await_transform(WaitFrames w);
        std::suspend_always await_transform(WaitEndOfFrame);
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(WaitUntil w);
        template <class T> std::suspend_always await_transform(Operation<T> op) {
            return await_transform(WaitUntil{[op] { return op.IsDone(); }});
        }
        // Runs another routine to its end (as a routine of the same owner) before going on.
        std::suspend_always await_transform(Routine child);
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    [[nodiscard]] bool Valid() const { return static_cast<bool>(handle_); }
    // Hands the coroutine over (to the runtime).
    std::coroutine_handle<promise_type> Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void Reset() {
        if (handle_)
            handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

} // namespace dl
