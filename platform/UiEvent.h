#pragma once
// A list of listeners for a control's event (a click, a new value, a page change). Listeners
// may add or remove listeners, or destroy the control's object with Runtime::Destroy (which
// waits for the end of the frame), while the event is being delivered: removals take effect at
// once, additions from the next delivery on. DestroyImmediate from a listener is not allowed.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dl {

template <class... Args> class UiEvent {
public:
    using Listener = std::function<void(Args...)>;
    using Id = int;

    // Returns an id for RemoveListener.
    Id AddListener(Listener listener) {
        const Id id = nextId_++;
        listeners_.push_back({id, std::make_unique<Listener>(std::move(listener)), false});
        return id;
    }
    void RemoveListener(Id id) {
        for (auto& entry : listeners_)
            if (entry.id == id)
                Drop(entry);
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& entry : listeners_)
            Drop(entry);
        Compact();
    }
    [[nodiscard]] std::size_t ListenerCount() const {
        std::size_t n = 0;
        for (const auto& entry : listeners_)
            n += entry.removed ? 0 : 1;
        return n;
    }

    void Invoke(Args... args) {
        ++depth_;
        // By index and up to the count at entry: a listener may append to the vector.
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (listeners_[i].removed)
                continue;
            // Through the pointer: the function stays where it is if the vector grows, and a
            // listener that removes itself is only freed after the delivery.
            Listener& call = *listeners_[i].listener;
            if (call)
                call(args...);
        }
        --depth_;
        Compact();
    }

private:
    struct Entry {
        Id id;
        std::unique_ptr<Listener> listener;
        bool removed;
    };
    void Drop(Entry& entry) {
        entry.removed = true;
        holes_ = true;
    }
    void Compact() {
        if (depth_ > 0 || !holes_)
            return;
        std::erase_if(listeners_, [](const Entry& e) { return e.removed; });
        holes_ = false;
    }

    std::vector<Entry> listeners_;
    Id nextId_ = 1;
    int depth_ = 0;
    bool holes_ = false;
};

} // namespace dl
