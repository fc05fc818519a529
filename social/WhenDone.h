#pragma once
// Continuations for operations that complete later, for the static stores that own no scene
// object to run a routine on.
#include <utility>

#include "platform/Operation.h"
#include "platform/Runtime.h"

namespace dl::detail {

// Runs `then(result)` once `op` is done: at once when it already is, otherwise from the
// runtime's main-thread queue, looking once per frame. An operation nobody can complete (no
// runtime, or an empty one) gives a default result, which every service result reads as failed.
template <class T, class F> void WhenDone(Operation<T> op, F then) {
    if (op.IsDone()) {
        then(op.Result());
        return;
    }
    Runtime* runtime = Runtime::CurrentOrNull();
    if (!runtime || !op.IsValid()) {
        then(T{});
        return;
    }
    runtime->Post([op = std::move(op), then = std::move(then)]() mutable {
        WhenDone(std::move(op), std::move(then));
    });
}

} // namespace dl::detail
