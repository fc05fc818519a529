#pragma once
// Fault injection shared by the embedded services, so tests can make any request late, fail,
// come back with an error, be cancelled or refuse to start.
#include <functional>

namespace dl {

struct ServiceFaults {
    enum class Kind {
        None,         // answer normally
        Failure,      // the request does not reach an answer
        Error,        // it completes, carrying an error
        Cancellation, // it is cancelled
        ThrowOnStart, // starting the request throws
    };
    Kind kind = Kind::None;
    // Frames between the request and its answer (0: the next frame's completion step).
    int delayFrames = 0;
};

// Runs `work` in the main-thread completion step of the current runtime, `frames` frames after
// the next one; at once when no runtime is running (tools, plain unit tests).
void DeliverAfterFrames(int frames, std::function<void()> work);

} // namespace dl
