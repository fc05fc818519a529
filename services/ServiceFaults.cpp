#include "services/ServiceFaults.h"

#include <memory>

#include "platform/Runtime.h"

namespace dl {
namespace {

void Repost(Runtime& runtime, int framesLeft, std::shared_ptr<std::function<void()>> work) {
    runtime.Post([&runtime, framesLeft, work] {
        // Work posted from a completion step runs in the next frame's step.
        if (framesLeft > 0)
            Repost(runtime, framesLeft - 1, work);
        else
            (*work)();
    });
}

} // namespace

void DeliverAfterFrames(int frames, std::function<void()> work) {
    Runtime* runtime = Runtime::CurrentOrNull();
    if (!runtime) {
        work();
        return;
    }
    Repost(*runtime, frames > 0 ? frames : 0,
           std::make_shared<std::function<void()>>(std::move(work)));
}

} // namespace dl
