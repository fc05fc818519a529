#pragma once
// An operation that completes later: a service request whose result arrives some frames after
// it was made. The service keeps the Completer, the caller keeps the Operation and either polls
// it or awaits it from a routine. Completing is meant for the main thread: a service that works
// on a thread of its own posts its completion through Runtime::Post.
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

namespace dl {

namespace detail {
template <class T> struct OperationState {
    std::atomic<bool> done{false};
    std::optional<T> value;
};
template <> struct OperationState<void> { std::atomic<bool> done{false}; };
} // namespace detail

template <class T = void> class Operation {
public:
    Operation() = default;
    explicit Operation(std::shared_ptr<detail::OperationState<T>> state)
        : state_(std::move(state)) {}

    // An operation nobody will complete reads as never done.
    [[nodiscard]] bool IsDone() const {
        return state_ && state_->done.load(std::memory_order_acquire);
    }
    [[nodiscard]] bool IsValid() const { return state_ != nullptr; }
    // The result; only meaningful once IsDone().
    template <class U = T>
    requires(!std::is_void_v<U>) [[nodiscard]] const U& Result() const { return *state_->value; }

private:
    std::shared_ptr<detail::OperationState<T>> state_;
};

template <class T = void> class Completer {
public:
    Completer() : state_(std::make_shared<detail::OperationState<T>>()) {}
    [[nodiscard]] Operation<T> GetOperation() const { return Operation<T>(state_); }

    template <class U = T>
    requires(!std::is_void_v<U>) void Complete(U value) {
        if (state_->done.load(std::memory_order_acquire))
            return;
        state_->value = std::move(value);
        state_->done.store(true, std::memory_order_release);
    }
    template <class U = T>
    requires std::is_void_v<U>
    void Complete() { state_->done.store(true, std::memory_order_release); }
    [[nodiscard]] bool IsDone() const { return state_->done.load(std::memory_order_acquire); }

private:
    std::shared_ptr<detail::OperationState<T>> state_;
};

// An operation that is already complete.
template <class T> [[nodiscard]] Operation<T> CompletedOperation(T value) {
    Completer<T> c;
    c.Complete(std::move(value));
    return c.GetOperation();
}
[[nodiscard]] inline Operation<void> CompletedOperation() {
    Completer<void> c;
    c.Complete();
    return c.GetOperation();
}

} // namespace dl
